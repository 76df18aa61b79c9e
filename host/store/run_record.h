// The record of one committed liquidation, a row of the table TARVOS_RUNS
// that the run adds under a savepoint inside the run's transaction: when it
// ran (UTC), who ran it, its scope, what it computed, the command's version,
// the deduction module that computed it, and the loans it skipped (one row
// each in TARVOS_RUN_SKIPS, under the run's RUN_ID).
//
// A TARVOS_RUNS an earlier release made lacks the columns from RUN_ID on:
// they read as unknown (nothing), and a run adds them when the database lets
// it (add_run_record_columns()).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

inline constexpr const char* run_record_table = "TARVOS_RUNS";
inline constexpr const char* run_skips_table = "TARVOS_RUN_SKIPS";

// A loan the run left out (--skip-invalid) and why.
struct SkippedLoan {
  std::string employee;
  std::string loan;
  std::string reason;
};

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
  std::string totals;   // a JSON object: concept code -> total amount
  std::string version;  // the command's
  // Nothing in a record of an earlier release.
  std::optional<std::string> run_id;          // 32 hex digits, the key of its skipped loans
  std::optional<std::string> module_path;     // as given (--module, TARVOS_MODULE) or found
  std::optional<std::string> module_file;     // the file loaded, every link followed
  std::optional<std::string> module_release;  // from the file's name, libtarvos.so.X.Y.Z; "" without one
  std::optional<std::string> module_sha256;   // of the file's bytes, in hex; "" when they could not be read
  std::optional<std::int64_t> loans_skipped;
  std::vector<SkippedLoan> skipped;  // TARVOS_RUN_SKIPS, in the order of (EMPLEADO, N_PRESTAMO)
};

// The first column a TARVOS_RUNS of an earlier release lacks: it and every
// column after it (for_each_run_record_column()) may be missing.
inline constexpr const char* first_added_run_record_column = "RUN_ID";

// Hands `each` the name of every column of TARVOS_RUNS, in the table's
// order, with the field of `record` (a RunRecord, const or not) it holds:
// a std::string, an optional one, a count or an optional count.
template <typename Record, typename Each>
void for_each_run_record_column(Record& record, Each each) {
  each("RUN_AT", record.run_at);
  each("OS_USER", record.os_user);
  each("CPR_ID", record.period_id);
  each("TNM_ID", record.payroll_type_id);
  each("EMPLEADO", record.employee);
  each("SHARD", record.shard);
  each("LOANS", record.loans);
  each("LOANS_WITH_ROWS", record.loans_with_rows);
  each("ROWS_WRITTEN", record.rows_written);
  each("THREADS", record.threads);
  each("TOTALS", record.totals);
  each("VERSION", record.version);
  each("RUN_ID", record.run_id);
  each("MODULE_PATH", record.module_path);
  each("MODULE_FILE", record.module_file);
  each("MODULE_RELEASE", record.module_release);
  each("MODULE_SHA256", record.module_sha256);
  each("LOANS_SKIPPED", record.loans_skipped);
}

// The module of a run as a listing shows it: its release, else the name of
// its file; `unknown` for a record of an earlier release, which kept none.
std::string module_shown(const RunRecord& record, const std::string& unknown);

// The warning of a run whose record the database refused, `why`.
std::string run_not_recorded(const std::string& why);

// The warning of a run recorded without its module and skipped loans: the
// database would not add the columns or the table they go to (`why`).
std::string run_recorded_in_part(const std::string& why);

// The runs `tarvos report` shows: the latest `most` of a period and payroll
// type, the latest first.
struct RunsOfPeriod {
  std::string_view period_id;
  std::string_view payroll_type_id;
  int most = 0;
};

// Attaches to each of `runs` the rows of TARVOS_RUN_SKIPS of its RUN_ID;
// `skips` are in the order of (RUN_ID, EMPLEADO, N_PRESTAMO).
void attach_skipped_loans(std::vector<RunRecord>& runs, std::vector<std::pair<std::string, SkippedLoan>> skips);

}  // namespace host
