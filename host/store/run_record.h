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

}  // namespace host
