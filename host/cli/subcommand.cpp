/*
 * Creates a subcommand whose first argument is the payroll database, with help worded for the way
 * the command uses it.
 */
#include "host/cli/subcommand.h"

#include "host/cli/argument_masking.h"

namespace host {

namespace {

const char* database_help(StoreAccess access) {
  switch (access) {
    case StoreAccess::create_if_missing:
      return "the payroll database: a SQLite file (created when missing) or a postgresql:// URI";
    case StoreAccess::existing: return "the payroll database: a SQLite file or a postgresql:// URI";
    case StoreAccess::read_only: return "the payroll database: a SQLite file or a postgresql:// URI (only read)";
  }
  // Reached only by a value outside the cases above.
  return "";
}

}  // namespace

CLI::App* add_database_subcommand(CLI::App& tarvos, const std::string& name, const std::string& description,
                                  std::string& database, StoreAccess access) {
  CLI::App* app = tarvos.add_subcommand(name, description);
  // The transform may rewrite the argument before it is stored in `database`; a std::runtime_error
  // it throws refuses the command line with that reason. The string is bound by reference and must
  // outlive the parse.
  app->add_option("DB", database, database_help(access))
      ->required()
      ->transform(refused_by<std::runtime_error>([](std::string& argument) { take_handed_down_database(argument); }));
  return app;
}

}  // namespace host
