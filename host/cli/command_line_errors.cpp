/*
 * Builds the text for command-line mistakes and leaves printing to the caller. A parser error gets
 * a help hint; a first argument that matches no registered subcommand gets the closest name, or
 * else the full list.
 */
#include "host/cli/command_line_errors.h"

#include <sstream>
#include <vector>

#include "host/cli/command_suggestion.h"

namespace host {

namespace {

// Splitting first gives each line of a multi-line message its own prefix.
std::string prefixed_lines(const std::string& text) {
  std::string out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) out += "tarvos: " + line + "\n";
  return out;
}

std::vector<std::string> subcommand_names(const CLI::App& app) {
  std::vector<std::string> names;
  // The accept-all filter makes CLI11 return every registered subcommand; without a filter it
  // returns only those parsed.
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
    names.push_back(sub->get_name());
  return names;
}

}  // namespace

std::string command_line_failure(const CLI::App* app, const CLI::Error& error) {
  std::string command = app->get_name();
  for (const CLI::App* sub : app->get_subcommands()) command += " " + sub->get_name();
  return prefixed_lines(error.what()) + "tarvos: run '" + command + " --help' for the options\n";
}

std::optional<std::string> unknown_subcommand(const CLI::App& app, int argc, const char* const* argv) {
  // No argument, or a leading option as in tarvos --help, leaves no subcommand name to check.
  if (argc < 2 || argv[1][0] == '-') return std::nullopt;
  return not_a_command(app, argv[1]);
}

std::optional<std::string> not_a_command(const CLI::App& app, const std::string& typed) {
  const std::vector<std::string> names = subcommand_names(app);
  for (const std::string& name : names)
    if (name == typed) return std::nullopt;
  std::string message = "tarvos: '" + typed + "' is not a tarvos command";
  if (const auto meant = closest_name(typed, names)) return message + "; did you mean '" + *meant + "'?\n";
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return message + "; the commands are " + list + "\n";
}

}  // namespace host
