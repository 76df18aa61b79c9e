/*
 * Registers the init subcommand and carries it out: open the store, make the tables and, on
 * request, load the sample payroll. Errors thrown on the way end as one line on standard error and
 * exit status 1.
 */
#include "host/init_command.h"

#include <cstdio>

#include "host/database_uri.h"
#include "host/demo_payroll.h"
#include "host/payroll_store.h"

namespace host {

// The options are bound to the members of command by reference, so it must outlive the parsing.
void add_init_command(CLI::App& tarvos, InitCommand& command) {
  CLI::App* app = tarvos.add_subcommand("init", "create the payroll database's tables (those that are missing)");
  app->add_option("DB", command.database, "the payroll database: a SQLite file (created when missing) or a postgresql:// URI")->required();
  app->add_flag("--demo", command.demo, "also fill a sample payroll (the database must hold no payroll yet)");
  command.app = app;
}

int InitCommand::run() {
  try {
    auto store = open_payroll_store(database, StoreAccess::create_if_missing);
    if (demo) {
      // Checked before any table is made, so that a refused demo changes nothing.
      if (const auto filled = store->first_filled_table()) {
        std::fprintf(stderr,
                     "tarvos: %s already holds a payroll (the table %s has rows); --demo fills only an empty "
                     "database\n",
                     masked_uri(database).c_str(), filled->c_str());
        return 1;
      }
    }
    store->create_tables();
    if (demo) {
      // The loader needs the tables to exist, and the success message is printed only once
      // commit() has returned.
      auto loader = store->load();
      fill_demo_payroll(*loader);
      loader->commit();
      std::fprintf(stderr, "tarvos: %s holds the sample payroll: periods 2023-02 and 2023-03, payroll type M\n",
                   masked_uri(database).c_str());
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarvos: %s\n", e.what());
    return 1;
  }
}

}  // namespace host
