#include "host/cli/subcommand.h"

#include "host/cli/argument_masking.h"

namespace host {

CLI::App* add_database_subcommand(CLI::App& tarvos, const std::string& name, const std::string& description,
                                  std::string& database, DatabaseUse use) {
  CLI::App* app = tarvos.add_subcommand(name, description);
  const char* help = "the payroll database: a SQLite file or a postgresql:// URI";
  if (use == DatabaseUse::only_read) help = "the payroll database: a SQLite file or a postgresql:// URI (only read)";
  if (use == DatabaseUse::created_when_missing)
    help = "the payroll database: a SQLite file (created when missing) or a postgresql:// URI";
  app->add_option("DB", database, help)
      ->required()
      ->transform(CLI::Validator(
          [](std::string& argument) {
            try {
              take_handed_down_database(argument);
              return std::string();
            } catch (const std::runtime_error& e) {
              return std::string(e.what());
            }
          },
          ""));
  return app;
}

}  // namespace host
