// What a liquidation reads from the payroll's rows, the same on every
// engine: the period's and the payroll type's records, and the fields of a
// ledger row or a balance that a loan's run reads.  Each routine takes a
// maker of the engine's row reader (a SqliteRowReader or a PostgresRowReader
// on the row, given the vector that takes the reasons a value cannot be
// read), so that the columns, field names and messages are written once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/store/field_checks.h"
#include "host/store/payroll_store.h"
#include "outside/records/records.h"
#include "outside/runtime/day_numbers.h"

namespace host {

// The record of `kind` `id` ("the payroll period", "2023-02") from its row,
// its fields read by `read(row_reader, record)`; a value that cannot be read
// refuses it.
template <typename Record, typename MakeReader, typename Read>
Record record_from_row(std::string_view kind, std::string_view id, MakeReader make_reader, Read read) {
  Record record;
  std::vector<std::string> problems;
  auto row = make_reader(problems);
  read(row, record);
  if (!problems.empty())
    throw StoreError(std::string(kind) + " " + quoted_text(id) + " cannot be used: " + problems.front());
  return record;
}

// The period `id`'s record from its CPR row (F_INI, F_FIN); a date that
// cannot be read, or a first day after the last, refuses the period.
template <typename MakeReader>
CPRRecord period_from_row(std::string_view id, MakeReader make_reader) {
  const CPRRecord cpr =
      record_from_row<CPRRecord>("the payroll period", id, make_reader, [](auto& row, CPRRecord& record) {
        row.date_field(record.F_Ini, 0, "CPR.F_INI");
        row.date_field(record.F_Fin, 1, "CPR.F_FIN");
      });
  const std::int64_t first = runtime::day_number(cpr.F_Ini);
  const std::int64_t last = runtime::day_number(cpr.F_Fin);
  if (first > 0 && last > 0 && first > last)
    throw StoreError("the payroll period " + quoted_text(id) + " cannot be used: its first day CPR.F_INI " +
                     runtime::iso_date(first) + " comes after its last day CPR.F_FIN " + runtime::iso_date(last));
  return cpr;
}

// The payroll type `id`'s record from its TNM row (DIV_ADIC, FAC_ADIC,
// DIAS_MAX); a value that cannot be read refuses the payroll type.
template <typename MakeReader>
TNMRecord payroll_type_from_row(std::string_view id, MakeReader make_reader) {
  return record_from_row<TNMRecord>("the payroll type", id, make_reader, [](auto& row, TNMRecord& record) {
    row.real_field(record.Div_Adic, 0, "TNM.DIV_ADIC");
    row.real_field(record.Fac_Adic, 1, "TNM.FAC_ADIC");
    row.real_field(record.Dias_Max, 2, "TNM.DIAS_MAX");
  });
}

// The fields of `row`'s table after its two keys (a ledger row's reference,
// amount and discount in columns 2 to 4, a balance or a setting's value in
// column 2, as the engines' checking statements give them): hands `visit` the row once for
// each field that cannot be read, with the reason in the words of its table.
template <typename MakeReader>
void visit_unreadable_fields(UnreadableRow& row, MakeReader make_reader,
                             const std::function<void(const UnreadableRow&)>& visit) {
  std::vector<std::string> reasons;
  auto reader = make_reader(reasons);
  std::string what;
  if (row.table == UnreadableRow::Table::setting) {
    const std::string refusal = control_byte_refusal("SETTINGS.VALUE", reader.text_or_empty(2, "SETTINGS.VALUE"));
    if (!refusal.empty()) reasons.push_back(refusal);
    what = "the setting " + quoted_text(row.second_key) + " of the concept " + quoted_text(row.first_key) + ": ";
  } else if (row.table == UnreadableRow::Table::ledger) {
    LIBRecord lib;
    reader.text_field(lib.Ref, 2, "LIB.REF");
    reader.real_field(lib.Valor, 3, "LIB.VALOR");
    reader.real_field(lib.Vlr_Desc, 4, "LIB.VLR_DESC");
    what = "a ledger row of the loan: ";
  } else {
    double balance = 0;
    reader.real_field(balance, 2, "BALANCES.BALANCE");
    what = "the balance of the loan under the concept " + quoted_text(row.first_key) + ": ";
  }
  for (const std::string& reason : reasons) {
    row.reason = what + reason;
    visit(row);
  }
}

// One of the checks for unreadable rows: the table it reads, and what a
// failure of its statement was doing.
struct UnreadableCheck {
  UnreadableRow::Table table;
  const char* doing;
};

// The checks for unreadable rows in the order their rows are visited: the
// ledger (when the table exists), the balances, the settings the trace
// shows.  `check(c)` runs the engine's statement of `c` and hands its rows to
// visit_unreadable_rows.
template <typename Check>
void scan_unreadable_rows(bool ledger_exists, Check check) {
  if (ledger_exists) check(UnreadableCheck{UnreadableRow::Table::ledger, "checking the ledger LIB"});
  check(UnreadableCheck{UnreadableRow::Table::balance, "checking the balances BALANCES"});
  check(UnreadableCheck{UnreadableRow::Table::setting, "checking the settings SETTINGS"});
}

// Hands `visit` the unreadable fields of every row of one check's statement,
// its two keys first: `rows.next()` steps to the next row (false at the
// end), `rows.keys(row)` reads its keys (false when they can match no loan,
// and the row is passed over), `rows.reader()` makes the row's value reader.
template <typename Rows>
void visit_unreadable_rows(UnreadableRow::Table table, Rows rows,
                           const std::function<void(const UnreadableRow&)>& visit) {
  while (rows.next()) {
    UnreadableRow row{table, {}, {}, {}};
    if (rows.keys(row)) visit_unreadable_fields(row, rows.reader(), visit);
  }
}

}  // namespace host
