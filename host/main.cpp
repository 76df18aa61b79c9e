// The tarvos command: runs the loan-deduction module on cases and on whole
// payrolls.
#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>

#include "host/case_command.h"
#include "host/init_command.h"
#include "host/liquidate_command.h"

int main(int argc, char** argv) {
  CLI::App app{"tarvos: the loan deductions of a payroll period"};
  // A call without a subcommand is a parse error, so one of the three branches below applies once
  // parsing succeeds.
  app.require_subcommand(1);

  std::string case_file;
  bool jsonl = false;
  CLI::App* case_cmd = app.add_subcommand("case", "run one loan case (a JSON file) through the deduction module");
  case_cmd->add_option("FILE", case_file, "the case file, or - for standard input")->required();
  case_cmd->add_flag("--jsonl", jsonl, "every line of FILE is a case; one result line per case");

  host::InitCommand init;
  host::add_init_command(app, init);
  host::LiquidateCommand liquidate;
  host::add_liquidate_command(app, liquidate);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports a request for help through the same exception, with exit code 0; real usage
    // errors all become 2, which keeps them apart from the 1 of a run that throws.
    return app.exit(e) == 0 ? 0 : 2;
  }

  // Each command's own return value becomes the exit status.
  try {
    if (*case_cmd) return host::case_command(case_file, jsonl);
    if (*init.app) return init.run();
    if (*liquidate.app) return liquidate.run();
  } catch (const std::exception& e) {
    std::cerr << "tarvos: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
