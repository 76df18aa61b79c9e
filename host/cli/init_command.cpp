/*
 * Declares `init` and carries it out: open the store, refuse to fill a database that has rows,
 * create the tables, then fill a payroll if one was asked for. Each fill goes through a loader
 * whose commit comes last. Exceptions end in one message and status 1.
 */
#include "host/cli/init_command.h"

#include <cstdio>

#include "host/cli/number_checks.h"
#include "host/output/counted_noun.h"
#include "host/payrolls/demo_payroll.h"
#include "host/payrolls/synthetic_payroll.h"
#include "host/store/database_uri.h"
#include "host/store/factory/engine_factory.h"

namespace host {

void InitCommand::add_to(CLI::App& tarvos) {
  app = add_database_subcommand(tarvos, "init", "create the payroll database's tables (those that are missing)",
                                database, access);
  app->add_flag("--demo", demo, "also fill a sample payroll (the database must hold no payroll yet)");
  app->add_option("--synthetic", synthetic_loans,
                  "also fill a synthetic payroll of N loans, 1 to 100000000, for benchmarks (the database must hold "
                  "no payroll yet)")
      ->option_text("N")
      ->transform(whole_number())
      ->check(CLI::Range(std::int64_t{1}, std::int64_t{100000000}))
      ->excludes("--demo");
  // The seed reaches only the synthetic fill. The later checks rely on whole_number() having
  // settled the text's form.
  app->add_option("--seed", seed, "the seed of the synthetic payroll")
      ->option_text("N")
      ->transform(whole_number())
      ->check(not_negative())
      ->check(within_64_bits())
      ->capture_default_str();
}

int InitCommand::run() {
  try {
    auto store = open_payroll_store(database, access);
    // synthetic_loans is 0 only when the option was not given, since its range starts at 1. A
    // plain init skips this check and so can be run on a database that already holds a payroll.
    if (demo || synthetic_loans > 0) {
      // Checked before any table is made, so that a refused demo changes nothing.
      if (const auto filled = store->first_filled_table()) {
        std::fprintf(stderr,
                     "tarvos: %s already holds a payroll (the table %s has rows); %s fills only an empty database\n",
                     masked_uri(database).c_str(), filled->c_str(), demo ? "--demo" : "--synthetic");
        return 1;
      }
    }
    // The tables must exist before a loader fills them.
    store->create_tables();
    if (synthetic_loans > 0) {
      auto loader = store->load();
      fill_synthetic_payroll(*loader, synthetic_loans, seed);
      // If the fill throws, this commit is skipped and control goes to the catch below.
      loader->commit();
      std::fprintf(stderr, "tarvos: %s holds a synthetic payroll of %s: periods %s, payroll types %s\n",
                   masked_uri(database).c_str(), counted(synthetic_loans, "loan").c_str(), synthetic_periods,
                   synthetic_payroll_types);
    }
    // The parser refuses --demo together with --synthetic, so at most one of the two fills runs.
    if (demo) {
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
