// What every subcommand of tarvos is: it puts itself and its options on the
// command line, and runs once the command line chose it.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "host/store/store_access.h"

namespace host {

struct Subcommand {
  CLI::App* app = nullptr;  // set by add_to

  virtual ~Subcommand() = default;
  virtual void add_to(CLI::App& tarvos) = 0;
  // The exit status.
  virtual int run() = 0;
};

// Adds `tarvos NAME DB ...` to `tarvos`: the subcommand, with its required
// first argument, the payroll database, read into `database`; its help says
// how the command uses the database (`access`).
CLI::App* add_database_subcommand(CLI::App& tarvos, const std::string& name, const std::string& description,
                                  std::string& database, StoreAccess access);

// A check of an option's text by `check`, which throws `Refusal` with the
// reason: the command line is then refused with that reason.  `check` may
// rewrite the text (as a transform()).
template <typename Refusal, typename Check>
CLI::Validator refused_by(Check check) {
  return CLI::Validator(
      [check](std::string& text) {
        try {
          check(text);
          return std::string();
        } catch (const Refusal& e) {
          return std::string(e.what());
        }
      },
      "");
}

}  // namespace host
