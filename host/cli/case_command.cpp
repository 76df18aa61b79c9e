#include "host/cli/case_command.h"

#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "host/case/case_file.h"
#include "host/case/case_runner.h"
#include "host/output/standard_output.h"

namespace host {

namespace {

std::string error_json(const std::string& message) {
  return "{\"error\": " + nlohmann::json(message).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}";
}

struct Outcome {
  int status = 0;     // the exit status this case earns
  std::string error;  // what went wrong, when status is not 0
};

// Runs one case; its result line goes at the end of `out`, whole or not at all.
Outcome run_one(CaseRunner& runner, std::string_view text, std::string& out) {
  const std::size_t size_before = out.size();
  try {
    append_result_json(out, runner.run(parse_case(text)));
    return {0, {}};
  } catch (const CaseError& e) {
    out.resize(size_before);
    return {2, e.what()};
  } catch (const std::exception& e) {
    out.resize(size_before);
    return {1, e.what()};
  }
}

}  // namespace

void CaseCommand::add_to(CLI::App& tarvos) {
  app = tarvos.add_subcommand("case", "run one loan case (a JSON file) through the deduction module");
  app->add_option("FILE", file, "the case file, or - for standard input")->required();
  app->add_flag("--jsonl", jsonl, "every line of FILE is a case; one result line per case");
}

int CaseCommand::run() {
  std::ifstream opened;
  if (file != "-") {
    opened.open(file, std::ios::binary);
    if (!opened) {
      std::cerr << "tarvos: cannot read the case file " << file << "\n";
      return 1;
    }
  }
  std::istream& in = file == "-" ? std::cin : opened;

  // The cases run one after another on this one thread, and nothing else in
  // the process uses SQLite: its locks are all left out.  The setting must
  // come before SQLite's first use (later it is refused, and nothing is lost).
  static_cast<void>(sqlite3_config(SQLITE_CONFIG_SINGLETHREAD));
  CaseRunner runner;
  if (!jsonl) {
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string result;
    const Outcome outcome = run_one(runner, text, result);
    if (outcome.status == 0)
      write_standard_output(result + "\n");
    else
      std::cerr << "tarvos: " << file << ": " << outcome.error << "\n";
    return outcome.status;
  }

  // One result line per case line, in order; a malformed line gets its error
  // and the others still run.  Standard output that takes no more ends the
  // run of the cases.
  int worst = 0;
  std::string line;
  std::string output;
  for (long number = 1; std::getline(in, line); ++number) {
    const Outcome outcome = run_one(runner, line, output);
    if (outcome.status != 0 && (worst == 0 || outcome.status == 2)) worst = outcome.status;
    if (outcome.status != 0) output += error_json("line " + std::to_string(number) + ": " + outcome.error);
    output += '\n';
    if (output.size() > (1 << 16)) {
      write_standard_output(output);
      output.clear();
    }
  }
  write_standard_output(output);
  return worst;
}

}  // namespace host
