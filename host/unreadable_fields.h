// The fields of a ledger row or a balance that a loan's run reads, checked
// the same way on every engine.  The engines' checking statements give the
// two keys first and then these fields: a ledger row's reference, amount and
// discount in columns 2 to 4, a balance in column 2.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "data/records.h"
#include "host/field_checks.h"
#include "host/payroll_store.h"

namespace host {

// Reads the fields of `row`'s table through the reader `make_reader` makes
// on the row (a SqliteRowReader or a PostgresRowReader, given the vector that
// takes the reasons), and hands `visit` the row once for each field that
// cannot be read, with the reason in the words of its table.
template <typename MakeReader>
void visit_unreadable_fields(UnreadableRow& row, MakeReader make_reader,
                             const std::function<void(const UnreadableRow&)>& visit) {
  std::vector<std::string> reasons;
  auto reader = make_reader(reasons);
  std::string what;
  if (row.table == UnreadableRow::Table::ledger) {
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

}  // namespace host
