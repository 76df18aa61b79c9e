// The checks a value from the payroll database passes before it goes into a
// record field, the same whatever engine holds the payroll.  Each returns
// why the value cannot go in, or empty text when it can; the reason starts
// with the column's name, so that a list of bad loans says what to fix.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "outside/records/field_kinds.h"
#include "outside/runtime/field_store.h"
#include "outside/runtime/quoted_text.h"
#include "outside/runtime/value_checks.h"
#include "outside/setting_names.h"

namespace host {

// The settings whose values the trace shows: two of the capital concept, one
// of the interest concept.  A control byte in one of them makes the row
// unreadable (UnreadableRow).
inline constexpr std::string_view traced_capital_settings[] = {setting_names::installment_check,
                                                               setting_names::overdue_installments};
inline constexpr std::string_view traced_interest_setting = setting_names::interest_method;

// The names above upper-cased as an SQL list, ('MSP:VERIFICAPAG', ...), for
// the engines' checking statements, which fold the stored names alike.
std::string traced_setting_names_sql();

// A text as it is shown in a message: in single quotes, control bytes as
// \xNN, a long one cut short with its length.
using outside::quoted_text;

// An ISO date ("YYYY-MM-DD", 1801-01-01 to 9999-12-31) into a date field;
// empty text is no date.
std::string date_refusal(std::string_view column, std::string_view text, DateField& field);

// A real must be finite; a code holds no control byte
// (outside/runtime/value_checks.h, the rules a host of the C interface meets too).
using outside::control_byte_refusal;
using outside::real_refusal;

// A whole number within the int32 range; a real must have no fraction.
std::string int32_refusal(std::string_view column, double value, std::int32_t& field);
std::string int32_refusal(std::string_view column, std::int64_t value, std::int32_t& field);

// A text into a text field: too long or holding a NUL, it is refused, never cut.
template <typename Field>
std::string text_refusal(std::string_view column, std::string_view text, Field& field) {
  const std::string refusal = outside::field_refusal(text, Field::capacity);
  if (!refusal.empty()) return std::string(column) + " " + quoted_text(text) + " " + refusal;
  field = text;
  return {};
}

// A code that the trace, the listing of bad loans or the summary shows (the
// loan's keys, its concepts, its interest mode): besides fitting its field,
// it must hold no control byte, which would split or garble the trace's
// one-record-a-line.  Refused rather than escaped, as the module writes the
// code into its trace lines and its ledger statement as it is.
template <typename Field>
std::string code_refusal(std::string_view column, std::string_view text, Field& field) {
  std::string refusal = text_refusal(column, text, field);
  if (!refusal.empty()) return refusal;
  refusal = control_byte_refusal(column, text);
  if (!refusal.empty()) field = "";
  return refusal;
}

}  // namespace host
