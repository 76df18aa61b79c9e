#include "host/case/member_path.h"

#include <algorithm>

namespace host {

void MemberPath::push_level(bool array) {
  if (depth_ == levels_.size()) levels_.emplace_back();
  Level& level = levels_[depth_++];
  level.array = array;
  level.index = 0;
  level.keys_met = 0;
  level.reading = none;
}

bool MemberPath::start_object(std::size_t size) {
  push_level(false);
  return builder::start_object(size);
}

bool MemberPath::start_array(std::size_t size) {
  push_level(true);
  return builder::start_array(size);
}

bool MemberPath::key(string_t& name) {
  Level& level = levels_[depth_ - 1];
  const auto met_end = level.keys.begin() + static_cast<std::ptrdiff_t>(level.keys_met);
  const auto met = std::find(level.keys.begin(), met_end, name);
  if (met != met_end) {
    level.reading = static_cast<std::size_t>(met - level.keys.begin());
    if (repeated_.empty()) repeated_ = current();
  } else {
    if (level.keys_met == level.keys.size())
      level.keys.push_back(name);
    else
      level.keys[level.keys_met] = name;
    level.reading = level.keys_met++;
  }
  return builder::key(name);
}

bool MemberPath::end_object() {
  --depth_;
  return value_done(builder::end_object());
}

bool MemberPath::end_array() {
  --depth_;
  return value_done(builder::end_array());
}

// A value is read whole: an array moves on to its next element, an object
// waits for its next member.
bool MemberPath::value_done(bool accepted) {
  if (depth_ == 0) return accepted;
  Level& level = levels_[depth_ - 1];
  if (level.array)
    ++level.index;
  else
    level.reading = none;
  return accepted;
}

std::string MemberPath::current() const {
  // A case nests three levels deep (ledger[0].Ref); a path far deeper than
  // that is shown by its start only, so that the message stays readable.
  constexpr std::size_t shown_levels = 8;
  std::string path;
  for (std::size_t depth = 0; depth < depth_; ++depth) {
    if (depth == shown_levels) return path + "...";
    const Level& level = levels_[depth];
    if (level.array) {
      path += "[" + std::to_string(level.index) + "]";
    } else if (level.reading != none && !level.keys[level.reading].empty()) {
      if (!path.empty()) path += '.';
      path += level.keys[level.reading];
    }
  }
  return path;
}

}  // namespace host
