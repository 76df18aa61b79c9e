// How the tarvos command reports a command line it cannot take: every line
// begins with "tarvos:", as every other error of the command does, and ends
// with where to find the options.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

namespace host {

// The formatter CLI11 calls for a parse error (App::failure_message).
std::string command_line_failure(const CLI::App* app, const CLI::Error& error);

// When the first argument is neither an option nor a subcommand of `app`:
// the message naming it, with the subcommand meant or the list of them.
std::optional<std::string> unknown_subcommand(const CLI::App& app, int argc, const char* const* argv);

// The same message for `typed` when it names no subcommand of `app`.
std::optional<std::string> not_a_command(const CLI::App& app, const std::string& typed);

}  // namespace host
