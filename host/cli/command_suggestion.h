// A word on the command line that names no subcommand: the subcommand the
// officer most likely meant, by the edit distance between the names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The fewest insertions, deletions and substitutions of one character that
// turn `a` into `b`.
std::size_t edit_distance(std::string_view a, std::string_view b);

// The name among `names` that `typed` is a mistyping of: one that `typed`
// begins, or the nearest within two edits (a third of a long name); nothing
// when none is near enough.
std::optional<std::string> closest_name(std::string_view typed, const std::vector<std::string>& names);

}  // namespace host
