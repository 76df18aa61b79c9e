/*
 * Answers the module's calls, either by a look-up in the database bound to the calling thread or
 * by plain computation. Without a bound database a look-up gives its neutral value and reports
 * nothing; when the database throws, the text is reported as the thread's fault and the same
 * neutral value is returned, so std::exception does not reach the module.
 */
#include "outside/functions.h"

#include <exception>

#include "outside/engines/payroll_database.h"
#include "outside/runtime/commercial_dates.h"
#include "outside/runtime/text_ops.h"
#include "outside/thread_binding.h"

namespace functions {

std::string VARCPTGEN(std::string_view name, std::string_view, std::string_view, std::string_view concept_code) {
  outside::PayrollDatabase* db = outside::thread_database();
  if (db == nullptr) return {};
  try {
    return db->setting(concept_code, name).value_or(std::string{});
  } catch (const std::exception& e) {
    outside::report_fault(e.what());
    return {};
  }
}

double O_SLDMSP(std::string_view concept_code, std::string_view loan) {
  outside::PayrollDatabase* db = outside::thread_database();
  if (db == nullptr) return 0;
  try {
    return db->balance(concept_code, loan).value_or(0.0);
  } catch (const std::exception& e) {
    outside::report_fault(e.what());
    return 0;
  }
}

std::int32_t O_FCHCOMERCIAL(std::int32_t start, std::int32_t days, std::string_view operation) {
  // Widened to 64 bits before the sign changes, since the lowest 32-bit value has no positive
  // counterpart. Any operation other than "-" adds.
  const std::int64_t n = runtime::clip(operation) == "-" ? -std::int64_t{days} : days;
  return runtime::commercial_add_days(start, n);
}

std::string FNSQLFMT(std::string_view text) {
  std::string out = "'";
  for (char c : runtime::clip(text)) {
    // O'Neil becomes 'O''Neil', so a quote inside the text cannot end the literal.
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

std::string LEERVSV(std::string_view name, std::string_view, std::string_view, std::string_view default_value,
                    std::string_view, std::string_view) {
  outside::PayrollDatabase* db = outside::thread_database();
  if (db == nullptr) return std::string(default_value);
  try {
    return db->switch_value(name).value_or(std::string(default_value));
  } catch (const std::exception& e) {
    outside::report_fault(e.what());
    return std::string(default_value);
  }
}

}  // namespace functions
