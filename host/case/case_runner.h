// Runs cases through the real deduction module: each case's world goes into
// an in-memory SQLite database with the payroll tables (emptied between
// cases; one database for the cases with a ledger table, one for those with
// none), its records into the calling thread's buffers, and TARVOS is called
// through the symbol the module exports.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/case/case_file.h"
#include "host/case/case_world.h"
#include "outside/records/records.h"

namespace host {

struct CaseResult {
  std::vector<TAB_NEntry> rows;
  std::vector<std::string> trace;
  DateField F_Ult_Dscto = 0;
  DateField F_Ult_Int = 0;
  std::int32_t Per_I = 0;
  std::vector<std::string> messages;
  std::optional<std::string> clipboard;
};

class CaseRunner {
 public:
  CaseRunner();
  CaseRunner(const CaseRunner&) = delete;
  CaseRunner& operator=(const CaseRunner&) = delete;

  // Throws std::runtime_error when the world could not answer the run.
  CaseResult run(const LoanCase& loan_case);

 private:
  CaseWorld& world_for(const LoanCase& loan_case);

  CaseWorld with_ledger_;
  std::unique_ptr<CaseWorld> without_ledger_;  // made for the first case with no ledger table
  void (*procedure_)();
};

// The result as one line of JSON, appended to `out` or on its own.
void append_result_json(std::string& out, const CaseResult& result);
std::string result_json(const CaseResult& result);

}  // namespace host
