// Reading what earlier liquidations left, without changing anything: the
// periods and payroll types, the TAB_N rows of a period, how many loans got
// rows, and the runs the liquidation recorded.  `tarvos diff` and `tarvos
// report` read through it.  SQLite is opened read-only (a read-only file
// will do); PostgreSQL reads in one READ ONLY transaction.  Every text goes
// to the engine as a bound parameter.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/store/field_checks.h"
#include "host/store/payroll_store.h"
#include "host/store/run_record.h"

namespace host {

// A period's first and last day as ISO text ("" for no date).
struct PeriodDays {
  std::string first_day;
  std::string last_day;
};

// One TAB_N row as the comparison of periods sees it: NULL keys read as
// empty text.
struct ResultLine {
  std::string employee;
  std::string loan;
  std::string concept_code;
  double amount = 0;
};

// Reads the amount of `line`, whose keys are read, from its row's column 3
// (VALOR) through the engine's row reader that `make_reader(problems)` makes;
// a value that cannot be read stops the reading of the period `period_id`.
template <typename MakeReader>
void read_result_amount(ResultLine& line, std::string_view period_id, MakeReader make_reader) {
  std::vector<std::string> problems;
  make_reader(problems).real_field(line.amount, 3, "TAB_N.VALOR");
  if (!problems.empty())
    throw StoreError("the TAB_N row of employee " + quoted_text(line.employee) + " loan " + quoted_text(line.loan) +
                     " in the period " + quoted_text(period_id) + " cannot be read: " + problems.front());
}

// The loans of MSP and those of them with at least one TAB_N row in a period.
struct LoanCounts {
  std::int64_t loans = 0;
  std::int64_t with_rows = 0;
};

// A concept set of CMP by the codes of the concepts it names, as stored:
// the capital, the interest and the additional charge ("" for NULL, and
// for a column the table lacks).
struct ConceptSetCodes {
  std::string id;
  std::string capital;
  std::string interest;
  std::string additional;
};

// The field of `codes` that the column `name` of CMP holds, its name in any
// case; nothing for another column.
inline std::string* concept_set_field(ConceptSetCodes& codes, std::string_view name) {
  const auto is = [name](std::string_view column) {
    if (name.size() != column.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
      if ((name[i] >= 'a' && name[i] <= 'z' ? name[i] - 'a' + 'A' : name[i]) != column[i]) return false;
    return true;
  };
  if (is("ID")) return &codes.id;
  if (is("CPTO_K")) return &codes.capital;
  if (is("CPTO_I")) return &codes.interest;
  if (is("CPTO_ADIC")) return &codes.additional;
  return nullptr;
}

// A period's TAB_N rows in the order of (EMPLEADO, N_PRESTAMO, CPTO)
// compared byte by byte, then SEQ; read a batch at a time.
class ResultCursor {
 public:
  virtual ~ResultCursor() = default;
  // The next row into `line`; false after the last.
  virtual bool next(ResultLine& line) = 0;
};

// The statement of ResultReader::concept_codes, the same on every engine.
inline constexpr const char* concept_codes_sql =
    "SELECT CPTO_K, CPTO_I, CPTO_ADIC FROM CMP WHERE ID IN (SELECT CMP_ID FROM MSP)";

class ResultReader {
 public:
  virtual ~ResultReader() = default;

  // StoreError when the period is not in CPR.
  virtual PeriodDays period(std::string_view period_id) = 0;
  // StoreError when the payroll type is not in TNM.
  virtual void require_payroll_type(std::string_view payroll_type_id) = 0;
  // The period before `period_id` for the payroll type: of the periods with
  // TAB_N rows of that payroll type, the one whose last day is the latest
  // before the first day of `period_id` (the greater ID among equals).
  virtual std::optional<std::string> previous_period(std::string_view period_id, std::string_view payroll_type_id) = 0;
  // The period's TAB_N rows of the payroll type; several cursors may be open at once.
  virtual std::unique_ptr<ResultCursor> results(std::string_view period_id, std::string_view payroll_type_id) = 0;
  virtual LoanCounts loan_counts(std::string_view period_id, std::string_view payroll_type_id) = 0;
  // The concept codes (CPTO_K, CPTO_I, CPTO_ADIC) of the concept sets that
  // MSP's loans name, a NULL as empty text (concept_codes_sql).
  virtual std::vector<std::string> concept_codes() = 0;
  // The latest `most` recorded runs of the period and payroll type, the
  // latest first; nothing when the database has no run record table.
  virtual std::optional<std::vector<RunRecord>> latest_runs(std::string_view period_id,
                                                            std::string_view payroll_type_id, int most) = 0;
  // Calls `visit` for every row of CMP, in the order of ID by its bytes.
  // StoreError when CMP cannot be read; on PostgreSQL the transaction then
  // reads nothing more, so that this is the reader's last read.
  virtual void for_each_concept_set(const std::function<void(const ConceptSetCodes&)>& visit) = 0;
};

}  // namespace host
