// The record of one committed liquidation, a row of the table TARVOS_RUNS
// that the run adds under a savepoint inside the run's transaction: when it
// ran (UTC), who ran it, its scope, what it computed and the command's
// version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace host {

inline constexpr const char* run_record_table = "TARVOS_RUNS";

struct RunRecord {
  std::string run_at;  // YYYY-MM-DDTHH:MM:SSZ
  std::string os_user;
  std::string period_id;
  std::string payroll_type_id;
  std::optional<std::string> employee;  // --employee, else nothing
  std::optional<std::string> shard;     // --shard as K/N, else nothing
  std::int64_t loans = 0;
  std::int64_t loans_with_rows = 0;
  std::int64_t rows_written = 0;
  std::int64_t threads = 0;
  std::string totals;  // a JSON object: concept code -> total amount
  std::string version;
};

// Hands `each` every field of `record` (a RunRecord, const or not) in the
// order of the table's columns: a std::string, an optional one or a count.
template <typename Record, typename Each>
void for_each_run_record_field(Record& record, Each each) {
  const auto in_order = [&each](auto&... fields) { (each(fields), ...); };
  in_order(record.run_at, record.os_user, record.period_id, record.payroll_type_id, record.employee, record.shard,
           record.loans, record.loans_with_rows, record.rows_written, record.threads, record.totals, record.version);
}

}  // namespace host
