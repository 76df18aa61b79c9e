// What every subcommand of tarvos is: it puts itself and its options on the
// command line, and runs once the command line chose it.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace host {

struct Subcommand {
  CLI::App* app = nullptr;  // set by add_to

  virtual ~Subcommand() = default;
  virtual void add_to(CLI::App& tarvos) = 0;
  // The exit status.
  virtual int run() = 0;
};

// What a subcommand does with its payroll database, as its help says.
enum class DatabaseUse { read_write, only_read, created_when_missing };

// Adds `tarvos NAME DB ...` to `tarvos`: the subcommand, with its required
// first argument, the payroll database, read into `database`.
CLI::App* add_database_subcommand(CLI::App& tarvos, const std::string& name, const std::string& description,
                                  std::string& database, DatabaseUse use);

}  // namespace host
