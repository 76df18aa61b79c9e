/*
 * Lets a ledger row's date text through unchanged when it names a day in canonical form, and
 * throws StoreError otherwise.
 */
#include "host/store/ledger_row_columns.h"

#include "host/store/field_checks.h"
#include "host/store/payroll_store.h"
#include "outside/runtime/day_numbers.h"

namespace host {

std::string case_ledger_date(const std::string& text, const std::string& employee, const std::string& loan) {
  const auto day = runtime::parse_iso_date(text);
  // Printing the parsed day back and comparing admits only the exact spelling iso_date writes.
  if (!day || runtime::iso_date(*day) != text)
    throw StoreError("a ledger row of employee " + quoted_text(employee) + " loan " + quoted_text(loan) + " is dated " +
                     quoted_text(text) + ", which a case file cannot carry (it takes YYYY-MM-DD)");
  return text;
}

}  // namespace host
