/*
 * Looks for proof of an earlier liquidation, the cheaper source first, and turns its absence into
 * a StoreError that closes with the caller's own wording.
 */
#include "host/diff/recorded_liquidation.h"

#include "host/store/field_checks.h"

namespace host {

bool liquidation_recorded(ResultReader& reader, std::string_view period_id, std::string_view payroll_type_id) {
  const auto runs = reader.latest_runs(period_id, payroll_type_id, 1);
  if (runs && !runs->empty()) return true;
  // Reached when `runs` holds no value or an empty list alike; one fetched row is enough, so the
  // content of `line` is dropped.
  ResultLine line;
  return reader.results(period_id, payroll_type_id)->next(line);
}

void require_recorded_liquidation(ResultReader& reader, std::string_view period_id, std::string_view payroll_type_id,
                                  std::string_view allow_empty) {
  if (liquidation_recorded(reader, period_id, payroll_type_id)) return;
  throw StoreError("period " + quoted_text(period_id) + ", payroll type " + quoted_text(payroll_type_id) +
                   " has no recorded liquidation (no run in " + run_record_table + ", no row in TAB_N); " +
                   std::string(allow_empty));
}

}  // namespace host
