#include "host/cli/runs_command.h"

#include <cstdio>

#include "host/output/standard_output.h"
#include "host/run_records/runs_listing.h"
#include "host/store/database_uri.h"
#include "host/store/factory/engine_factory.h"

namespace host {

void RunsCommand::add_to(CLI::App& tarvos) {
  app = add_database_subcommand(tarvos, "runs", "list the liquidations that committed (the table TARVOS_RUNS)",
                                database, access);
  app->add_flag("--detail", detail,
                "show each run in full: its module's path, file, release and SHA-256, and every loan it skipped "
                "with the reason");
}

int RunsCommand::run() {
  try {
    const auto runs = open_payroll_store(database, access)->recorded_runs();
    if (!runs) {
      std::fprintf(stderr, "tarvos: %s records no liquidation yet (it has no table TARVOS_RUNS)\n",
                   masked_uri(database).c_str());
      return 0;
    }
    write_standard_output(detail ? runs_detail(*runs) : runs_listing(*runs));
    return 0;
  } catch (const StoreError& e) {
    std::fprintf(stderr, "tarvos: %s\n", e.what());
    return 1;
  }
}

}  // namespace host
