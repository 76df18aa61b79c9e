// Fuzzes the case reader and the deduction module behind it: arbitrary bytes
// go to the case reader, and every case it accepts runs through the real
// module, loaded beside this program as the tarvos command loads it.
//
// Besides the sanitizers' own findings, an input is a finding when:
//   - the case reader throws anything but CaseError (a malformed case must
//     get an error that names the member, never another failure);
//   - the quick case reader takes a case the document reader refuses, or
//     reads it otherwise (a refusal would lose its message, or a case would
//     run with other values);
//   - the run of an accepted case fails other than by a CaseError (a world
//     the payroll tables refuse, named by its table): the stand-ins must
//     answer every lookup of a world built from a valid case;
//   - the printed result is not valid JSON, or an amount in it does not read
//     back as the double the run appended;
//   - a run appends a row of 0 or less, or under a concept code longer than
//     4 characters, or writes a trace line longer than 1500 characters.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "host/case/case_events.h"
#include "host/case/case_file.h"
#include "host/case/case_runner.h"
#include "tests/support/loan_case_description.h"

namespace {

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "case_fuzzer finding: %s\n", what.c_str());
  std::abort();
}

void check_result(const host::CaseResult& result) {
  for (const TAB_NEntry& row : result.rows) {
    if (!(row.Valor > 0)) finding("a row with an amount of 0 or less");
    if (row.Cpto.view().size() > 4) finding("a concept code longer than 4 bytes");
  }
  for (const std::string& line : result.trace)
    if (line.size() > 1500) finding("a trace line longer than 1500 characters");

  // An infinite amount is printed as 1e999: the JSON grammar allows it and
  // most readers take it for infinity, but this reader refuses a number
  // beyond the double range, so it reads the largest finite one instead.
  std::string printed = host::result_json(result);
  for (std::size_t at = printed.find("1e999"); at != std::string::npos; at = printed.find("1e999", at))
    printed.replace(at, 5, "1e308");
  const nlohmann::json parsed = nlohmann::json::parse(printed, nullptr, false);
  if (parsed.is_discarded()) finding("the result is not valid JSON: " + printed.substr(0, 2000));

  // Every finite amount reads back as the same double.
  const nlohmann::json& rows = parsed["rows"];
  if (!rows.is_array() || rows.size() != result.rows.size()) finding("the result does not list every row");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double appended = result.rows[i].Valor;
    if (std::isfinite(appended) && rows[i]["Valor"].get<double>() != appended)
      finding("an amount does not read back as the same double: " + rows[i].dump());
  }
}

// One runner for the whole session, as the command keeps one for every line
// of a JSON-lines file: each case must leave nothing behind for the next.
host::CaseRunner& session_runner() {
  static host::CaseRunner runner;
  return runner;
}

}  // namespace

// The module is loaded before fuzzing starts, so that its branches count
// toward coverage from the first input on.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  session_runner();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  host::CaseRunner& runner = session_runner();

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<host::LoanCase> quick = host::read_case_from_events(text);
  host::LoanCase loan_case;
  try {
    loan_case = host::parse_case_document(text);
  } catch (const host::CaseError&) {
    if (quick) finding("the quick case reader took a case the document reader refuses");
    return 0;
  }
  if (quick && test_support::described(*quick) != test_support::described(loan_case))
    finding("the quick case reader read a case otherwise:\n" + test_support::described(*quick));

  host::CaseResult result;
  try {
    result = runner.run(loan_case);
  } catch (const host::CaseError&) {
    return 0;
  } catch (const std::exception& e) {
    finding(std::string("the run of an accepted case failed: ") + e.what());
  }
  check_result(result);
  return 0;
}
