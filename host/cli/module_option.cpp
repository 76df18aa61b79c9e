/*
 * Keeps the --module given before the command apart from the one given after it, then reconciles
 * them once the line is parsed. refusal() compares the two, and path() picks the one to load.
 */
#include "host/cli/module_option.h"

#include <filesystem>

namespace host {

void ModuleOption::add_to_tarvos(CLI::App& tarvos) {
  before_option_ = tarvos
                       .add_option("--module", before_,
                                   "the deduction module to load instead of the installed one (also the "
                                   "environment variable TARVOS_MODULE); refused when it was built for another "
                                   "interface")
                       ->option_text("FILE");
}

void ModuleOption::add_to_command(CLI::App& command) {
  // One string serves every command: the command line chooses one of them.
  command
      .add_option("--module", after_,
                  "the deduction module to load instead of the installed one, as --module before the command")
      ->option_text("FILE")
      ->each([this](const std::string&) { after_given_ = true; });
}

std::optional<std::string> ModuleOption::refusal() const {
  // Needs add_to_tarvos to have run, which sets before_option_. Identical texts pass without a
  // look at the disk.
  if (before_option_->count() == 0 || !after_given_ || before_ == after_) return std::nullopt;
  std::error_code ec;
  // Accepts two spellings of one file, such as m.so and ./m.so. With `ec` a failed lookup returns
  // false instead of throwing, so differing names that cannot be resolved are refused.
  if (std::filesystem::equivalent(before_, after_, ec)) return std::nullopt;
  return "tarvos: --module " + before_ + " before the command and --module " + after_ +
         " after it name two modules; give one of them\n";
}

const std::string& ModuleOption::path() const { return after_given_ ? after_ : before_; }

}  // namespace host
