// A loan and the world its run read, written as a case file that `tarvos
// case` reads back into the same records and rows: every real in digits
// that read back as the same double, dates as YYYY-MM-DD, the ledger rows in
// the order the engine gave them (null for a payroll without the ledger).
#pragma once

#include <string>

#include "host/case/case_file.h"

namespace host {

// One line of JSON; StoreError when a text is not UTF-8 (JSON cannot hold it).
std::string loan_case_json(const LoanCase& loan_case);

}  // namespace host
