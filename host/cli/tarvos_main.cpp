#include "host/cli/tarvos_main.h"

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/argument_masking.h"
#include "host/cli/case_command.h"
#include "host/cli/command_line_errors.h"
#include "host/cli/diff_command.h"
#include "host/cli/explain_command.h"
#include "host/cli/help_command.h"
#include "host/cli/help_formatter.h"
#include "host/cli/init_command.h"
#include "host/cli/liquidate_command.h"
#include "host/cli/module_option.h"
#include "host/cli/report_command.h"
#include "host/cli/runs_command.h"
#include "host/cli/version_text.h"
#include "host/module_loader/module_loader.h"
#include "host/output/output_paths.h"
#include "host/output/standard_output.h"
#include "host/process/server_notice_lines.h"

namespace host {

int run_tarvos(int argc, char** argv) {
  ignore_closed_pipes();
  show_server_notices_on_the_terminal();
  CLI::App app{"tarvos: the loan deductions of a payroll period", "tarvos"};
  use_tarvos_help(app);
  app.require_subcommand(1);
  ModuleOption module;
  module.add_to_tarvos(app);
  // A module that cannot be loaded fails --version, with the reason on
  // standard error; the version is printed all the same.
  std::string module_refused;
  app.set_version_flag(
      "-V,--version",
      [&] {
        choose_deduction_module(module.path());
        VersionText version = version_text();
        if (version.module_error.empty()) return version.text;
        module_refused = "tarvos: " + version.module_error + "\n";
        throw CLI::CallForVersion(version.text, 1);
      },
      "show the version of tarvos and of the deduction module");
  app.failure_message(command_line_failure);
  app.footer("Run 'tarvos COMMAND --help' for the options of a command.");

  CaseCommand case_command;
  InitCommand init;
  LiquidateCommand liquidate;
  ExplainCommand explain;
  RunsCommand runs;
  DiffCommand diff;
  ReportCommand report;
  // In the order the help lists them.
  Subcommand* const subcommands[] = {&case_command, &init, &liquidate, &explain, &runs, &diff, &report};
  for (Subcommand* subcommand : subcommands) subcommand->add_to(app);
  // The commands that run the module take --module after them too.
  Subcommand* const running_the_module[] = {&case_command, &liquidate, &explain};
  for (Subcommand* subcommand : running_the_module) module.add_to_command(*subcommand->app);
  // `tarvos help` comes last in the list; it shows the help of the others.
  HelpCommand help;
  add_help_command(app, help);

  // A message about the command line may quote an argument, so it is held
  // until the passwords of the URI arguments are masked.
  int parse_status = -1;
  std::ostringstream parse_out, parse_err;
  if (const auto unknown = unknown_subcommand(app, argc, argv)) {
    parse_status = 2;
    parse_err << *unknown;
  } else {
    try {
      app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
      parse_status = app.exit(e, parse_out, parse_err);
    }
    std::optional<std::string> refusal;
    if (parse_status < 0) refusal = connection_string_refusal(app);
    if (parse_status < 0 && !refusal) refusal = module.refusal();
    if (refusal) {
      parse_status = 2;
      parse_err << *refusal;
    }
  }
  // The options hold their copies now; the process title shows the masked URI.
  const std::vector<std::string> passwords = mask_uri_arguments(argc, argv);
  if (parse_status >= 0) {
    // The help or the version must reach standard output, as every output.
    try {
      write_standard_output(without_passwords(parse_out.str(), passwords));
      flush_standard_output();
    } catch (const StandardOutputLost& e) {
      std::cerr << "tarvos: " << e.what() << "\n";
      return 1;
    }
    std::cerr << without_passwords(parse_err.str() + module_refused, passwords);
    if (parse_status == 0) return 0;
    return module_refused.empty() ? 2 : 1;
  }

  choose_deduction_module(module.path());
  try {
    int status = 0;
    if (*help.app) status = help.run(app);
    for (Subcommand* subcommand : subcommands)
      if (*subcommand->app) status = subcommand->run();
    // What a command left on standard output must reach it before the
    // command ends; when it does not, the command fails (StandardOutputLost,
    // below).  A liquidation puts nothing there this way: its CSV goes
    // through a file of its own, and the run says what became of it.
    flush_standard_output();
    return status;
  } catch (const OutputPathRefused& e) {
    // An output path refused before anything was read: the status says why.
    std::cerr << "tarvos: " << e.what() << "\n";
    return e.status;
  } catch (const std::exception& e) {
    std::cerr << "tarvos: " << without_passwords(e.what(), passwords) << "\n";
    return 1;
  }
}

}  // namespace host
