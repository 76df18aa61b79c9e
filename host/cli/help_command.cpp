#include "host/cli/help_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "host/cli/command_line_errors.h"
#include "host/output/standard_output.h"

extern char** environ;

namespace host {

namespace {

// Runs man with `arguments` and waits for it, its output thrown away when
// `silent`; nullopt when there is no man to run.
std::optional<int> run_man(std::vector<std::string> arguments, bool silent = false) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (silent) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return std::nullopt;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// The page beside the command: in the tree it was built in, or under the
// prefix it is installed in.
std::optional<std::filesystem::path> page_beside_command(const std::string& page) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  if (error) return std::nullopt;
  for (const std::filesystem::path& candidate : {folder / "packaging" / "pages" / "man" / "man1" / (page + ".1"),
                                                 folder / ".." / "share" / "man" / "man1" / (page + ".1.gz")})
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  return std::nullopt;
}

// Shows the page with man; false when man or the page is not there.
bool show_manual_page(const std::string& page) {
  if (const auto file = page_beside_command(page)) return run_man({"man", "-l", file->string()}) == 0;
  if (run_man({"man", "-w", page}, true).value_or(1) != 0) return false;
  return run_man({"man", page}).has_value();
}

}  // namespace

void add_help_command(CLI::App& tarvos, HelpCommand& command) {
  CLI::App* app = tarvos.add_subcommand(
      "help", "show the manual page of COMMAND (or of tarvos) at a terminal, otherwise its --help");
  app->add_option("COMMAND", command.command, "a tarvos command");
  command.app = app;
}

int HelpCommand::run(const CLI::App& tarvos) const {
  if (!command.empty()) {
    if (const auto refused = not_a_command(tarvos, command)) {
      std::fputs(refused->c_str(), stderr);
      return 2;
    }
  }
  const std::string page = command.empty() ? "tarvos" : "tarvos-" + command;
  if (isatty(STDOUT_FILENO) == 1 && show_manual_page(page)) return 0;
  // The text --help shows: App::help() of tarvos would show the help of the
  // subcommand parsed, this one.
  const CLI::App* shown = command.empty() ? &tarvos : tarvos.get_subcommand(command);
  write_standard_output(shown->get_formatter()->make_help(shown, command.empty() ? "tarvos" : "tarvos " + command,
                                                          CLI::AppFormatMode::Normal));
  return 0;
}

}  // namespace host
