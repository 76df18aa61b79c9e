// `--module FILE`: the deduction module the command loads instead of the
// installed one.  It is taken before the command (`tarvos --module FILE
// liquidate ...`) and after each command that runs the module (`tarvos
// liquidate ... --module FILE`), with the one meaning in both places; given
// in both, the two must name the same file.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

namespace host {

class ModuleOption {
 public:
  // Puts --module on tarvos itself.
  void add_to_tarvos(CLI::App& tarvos);
  // Puts --module on `command`, a command that runs the module.
  void add_to_command(CLI::App& command);

  // After the parse: the line refusing a --module before the command and
  // one after it that name two files.
  std::optional<std::string> refusal() const;
  // The file the command line names (the one after the command when only it
  // is given); empty when it names none.
  const std::string& path() const;

 private:
  std::string before_;
  std::string after_;
  CLI::Option* before_option_ = nullptr;
  bool after_given_ = false;
};

}  // namespace host
