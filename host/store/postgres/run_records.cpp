/*
 * Writes a run's record and its skipped loans to TARVOS_RUNS and TARVOS_RUN_SKIPS, and reads them
 * back, adapting to whichever columns the table has. Writing first completes the layout as far as
 * the server permits, then inserts into the columns actually present, all under one savepoint so
 * that a refusal leaves the caller's transaction usable. Reading selects the same way. Both
 * directions walk the record with for_each_run_record_column, and overloads chosen by each field's
 * type supply the SQL type, the parameter and the conversion back.
 */
#include "host/store/postgres/run_records.h"

#include <set>
#include <string>

#include "host/store/payroll_store.h"
#include "host/store/postgres/statement.h"
#include "outside/engines/postgres/values.h"

namespace host {

namespace {

using Columns = std::set<std::string>;

// Hosts of one payroll's shards may meet a missing table or column at the
// same moment; the advisory lock (held to the end of the liquidation's
// transaction) lets one make it and the others find it made.
constexpr const char* layout_lock_sql =
    "SET LOCAL client_min_messages = warning; SELECT pg_advisory_xact_lock(7318804512907566122)";

// No IF NOT EXISTS is needed, because complete_layout() looks for the table again once it holds
// the lock. Only RUN_AT is NOT NULL; the other columns may be unknown.
constexpr const char* create_sql =
    R"(CREATE TABLE TARVOS_RUNS (RUN_AT text COLLATE "C" NOT NULL, OS_USER text COLLATE "C", )"
    R"(CPR_ID text COLLATE "C", TNM_ID text COLLATE "C", EMPLEADO text COLLATE "C", SHARD text COLLATE "C", )"
    "LOANS bigint, LOANS_WITH_ROWS bigint, ROWS_WRITTEN bigint, THREADS bigint, "
    R"(TOTALS text COLLATE "C", VERSION text COLLATE "C", RUN_ID text COLLATE "C", MODULE_PATH text COLLATE "C", )"
    R"(MODULE_FILE text COLLATE "C", MODULE_RELEASE text COLLATE "C", MODULE_SHA256 text COLLATE "C", )"
    "LOANS_SKIPPED bigint)";

// The key admits one reason per loan and run, so a loan listed twice in a record would make the
// second insert fail, and with it the whole record.
constexpr const char* create_skips_sql =
    R"(CREATE TABLE TARVOS_RUN_SKIPS (RUN_ID text COLLATE "C" NOT NULL, EMPLEADO text COLLATE "C" NOT NULL, )"
    R"(N_PRESTAMO text COLLATE "C" NOT NULL, REASON text COLLATE "C", PRIMARY KEY (RUN_ID, EMPLEADO, N_PRESTAMO)))";

constexpr const char* insert_skip_sql =
    "INSERT INTO TARVOS_RUN_SKIPS (RUN_ID, EMPLEADO, N_PRESTAMO, REASON) VALUES ($1, $2, $3, $4)";

// The columns of `table`, upper-cased; none when there is no such table.
Columns columns_of(PGconn* connection, const char* table) {
  PostgresParameters p;
  p.text(table);
  // to_regclass gives NULL for a missing table where a plain ::regclass cast would raise an error
  // and abort the transaction. System columns have numbers below 1, and dropped columns keep their
  // catalog row, so both are filtered out. Upper-casing undoes the folding of unquoted names, so
  // that they match the record's column names.
  const auto rows = exec_with_parameters(connection,
                                         "SELECT upper(attname) FROM pg_attribute WHERE attrelid = to_regclass($1) "
                                         "AND attnum > 0 AND NOT attisdropped",
                                         p, std::string("looking for the table ") + table);
  Columns columns;
  for (int i = 0, n = PQntuples(rows.get()); i < n; ++i) columns.insert(outside::field_text(rows.get(), i, 0));
  return columns;
}

// Only the type of the argument matters here, not its value. Text and counts each need a plain and
// an optional overload because fields come in both forms.
const char* column_type(const std::string&) { return R"(text COLLATE "C")"; }
const char* column_type(const std::optional<std::string>&) { return R"(text COLLATE "C")"; }
const char* column_type(std::int64_t) { return "bigint"; }
const char* column_type(const std::optional<std::int64_t>&) { return "bigint"; }

// The ALTER TABLE that adds the columns `present` lacks; empty when none.
std::string added_columns_sql(const RunRecord& record, const Columns& present) {
  // One statement adds everything: with RUN_ID and LOANS_SKIPPED missing it reads ALTER TABLE
  // TARVOS_RUNS ADD COLUMN RUN_ID text COLLATE "C", ADD COLUMN LOANS_SKIPPED bigint. The added
  // columns have no default, so rows already there hold NULL in them.
  std::string sql;
  for_each_run_record_column(record, [&](const char* name, const auto& field) {
    if (!present.contains(name))
      sql += (sql.empty() ? "ALTER TABLE TARVOS_RUNS ADD COLUMN " : ", ADD COLUMN ") + std::string(name) + " " +
             column_type(field);
  });
  return sql;
}

// Makes the tables and adds the columns TARVOS_RUNS lacks; the columns
// added and the skips' table are made all or none, and the server's
// message when it would not (a role that does not own the table).
std::string complete_layout(PGconn* connection, const RunRecord& record) {
  // The usual case: when both tables are complete, the run neither waits for the lock nor changes
  // the layout.
  Columns present = columns_of(connection, run_record_table);
  if (!present.empty() && added_columns_sql(record, present).empty() &&
      !columns_of(connection, run_skips_table).empty())
    return {};
  exec_statement(connection, layout_lock_sql, "recording the run in TARVOS_RUNS");
  // Looked up again under the lock, since another host may have made the table while this one
  // waited. A failure to create it is not caught here: without the table there is nothing to
  // insert into, so the caller reports the run as not recorded.
  if ((present = columns_of(connection, run_record_table)).empty())
    exec_statement(connection, create_sql, "creating the table TARVOS_RUNS");
  // Set after the table exists, so that a refused ALTER or skips table is undone without losing
  // TARVOS_RUNS itself.
  exec_statement(connection, "SAVEPOINT tarvos_run_layout", "recording the run in TARVOS_RUNS");
  try {
    // The columns are read afresh: a table just created lacks none, and another host may have
    // added some meanwhile.
    if (const std::string alter = added_columns_sql(record, columns_of(connection, run_record_table)); !alter.empty())
      exec_statement(connection, alter, "adding columns to TARVOS_RUNS");
    if (columns_of(connection, run_skips_table).empty())
      exec_statement(connection, create_skips_sql, "creating the table TARVOS_RUN_SKIPS");
  } catch (const StoreError& e) {
    // After an error PostgreSQL rejects every statement until a rollback; going back to this
    // savepoint lets the caller still insert into the columns the table has.
    exec_statement(connection, "ROLLBACK TO SAVEPOINT tarvos_run_layout", "recording the run in TARVOS_RUNS");
    return e.what();
  }
  exec_statement(connection, "RELEASE SAVEPOINT tarvos_run_layout", "recording the run in TARVOS_RUNS");
  return {};
}

void add_parameter(PostgresParameters& p, const std::string& text) { p.text(text); }
void add_parameter(PostgresParameters& p, const std::optional<std::string>& text) { p.optional_text(text); }
// The counts travel as text and are read by the server as bigint.
void add_parameter(PostgresParameters& p, std::int64_t count) { p.text(std::to_string(count)); }
// An unknown count is sent as NULL, which keeps it distinct from zero.
void add_parameter(PostgresParameters& p, const std::optional<std::int64_t>& count) {
  p.optional_text(count ? std::optional(std::to_string(*count)) : std::nullopt);
}

// The suffix makes the server take the parameter as text and then convert it: a count of 42 in
// third place travels as "42" and is written $3::text::bigint.
const char* placeholder_cast(const std::string&) { return ""; }
const char* placeholder_cast(const std::optional<std::string>&) { return ""; }
const char* placeholder_cast(std::int64_t) { return "::text::bigint"; }
const char* placeholder_cast(const std::optional<std::int64_t>&) { return "::text::bigint"; }

// The record in the columns the table has, and its skipped loans when the
// table can tell whose they are.
void insert(PGconn* connection, const RunRecord& r, const Columns& present) {
  std::string names, values;
  PostgresParameters p;
  int index = 0;
  // Names, placeholders and parameters grow together, and the index rises only for columns the
  // table has, so $n always meets the n-th parameter. With only RUN_AT and LOANS present, the
  // values read $1, $2::text::bigint.
  for_each_run_record_column(r, [&](const char* name, const auto& field) {
    if (!present.contains(name)) return;
    names += (names.empty() ? "" : ", ") + std::string(name);
    values += (values.empty() ? "$" : ", $") + std::to_string(++index) + placeholder_cast(field);
    add_parameter(p, field);
  });
  exec_with_parameters(connection, "INSERT INTO TARVOS_RUNS (" + names + ") VALUES (" + values + ")", p,
                       "writing TARVOS_RUNS");
  // A skip is tied to its run by RUN_ID, which may not be NULL, so a record without an id has its
  // skips left out. The skips table can also be missing here, when complete_layout() had to roll
  // its creation back.
  if (!r.run_id || !present.contains(first_added_run_record_column) || columns_of(connection, run_skips_table).empty())
    return;
  for (const SkippedLoan& loan : r.skipped) {
    PostgresParameters skip;
    // The order follows $1 to $4 of insert_skip_sql. The id can be dereferenced because the check
    // above has returned when it is absent.
    for (const std::string* text : {&*r.run_id, &loan.employee, &loan.loan, &loan.reason}) skip.text(*text);
    exec_with_parameters(connection, insert_skip_sql, skip, "writing TARVOS_RUN_SKIPS");
  }
}

// For a plain text NULL becomes empty text; the optional overload below keeps the two apart.
void read_field(const PGresult* rows, int row, int column, std::string& text) {
  text = outside::field_text(rows, row, column);
}
void read_field(const PGresult* rows, int row, int column, std::optional<std::string>& text) {
  if (PQgetisnull(rows, row, column))
    text = std::nullopt;
  else
    text = outside::field_text(rows, row, column);
}
// NULL reads as 0 here, while the optional overload leaves the count unknown.
void read_field(const PGresult* rows, int row, int column, std::int64_t& count) {
  const std::string text = outside::field_text(rows, row, column);
  count = text.empty() ? 0 : std::stoll(text);
}
void read_field(const PGresult* rows, int row, int column, std::optional<std::int64_t>& count) {
  if (PQgetisnull(rows, row, column))
    count = std::nullopt;
  else
    count = std::stoll(outside::field_text(rows, row, column));
}

// Without a period the list stays empty, because the SQL then has no placeholders and the server
// rejects surplus parameters.
PostgresParameters scope_parameters(const std::optional<RunsOfPeriod>& of) {
  PostgresParameters p;
  if (!of) return p;
  p.text(of->period_id);
  p.text(of->payroll_type_id);
  return p;
}

std::vector<std::pair<std::string, SkippedLoan>> read_skips(PGconn* connection, const std::optional<RunsOfPeriod>& of) {
  // The limit on the number of runs is not applied here, so the list may hold skips of older runs
  // that were not read. Sorting by RUN_ID first keeps the loans of one run together.
  std::string sql = "SELECT RUN_ID, EMPLEADO, N_PRESTAMO, REASON FROM TARVOS_RUN_SKIPS ";
  if (of) sql += "WHERE RUN_ID IN (SELECT RUN_ID FROM TARVOS_RUNS WHERE CPR_ID = $1 AND TNM_ID = $2) ";
  const outside::PostgresResult rows = exec_with_parameters(connection, sql + "ORDER BY RUN_ID, EMPLEADO, N_PRESTAMO",
                                                            scope_parameters(of), "reading TARVOS_RUN_SKIPS");
  std::vector<std::pair<std::string, SkippedLoan>> skips;
  for (int i = 0, n = PQntuples(rows.get()); i < n; ++i) {
    auto& [run_id, loan] = skips.emplace_back();
    read_field(rows.get(), i, 0, run_id);
    read_field(rows.get(), i, 1, loan.employee);
    read_field(rows.get(), i, 2, loan.loan);
    read_field(rows.get(), i, 3, loan.reason);
  }
  return skips;
}

}  // namespace

std::string add_postgres_run_record(PGconn* connection, const RunRecord& record) {
  // Set outside the try block: if this fails there is no savepoint to go back to, and the error
  // goes to the caller.
  exec_statement(connection, "SAVEPOINT tarvos_run_record", "recording the run in TARVOS_RUNS");
  std::string in_part;
  try {
    in_part = complete_layout(connection, record);
    // The columns are read once more after the layout step, so the insert follows what the table
    // really has, whether or not the additions were accepted.
    insert(connection, record, columns_of(connection, run_record_table));
  } catch (const StoreError& e) {
    // This also undoes tables and columns made for this record, so a refused record leaves no
    // trace in the layout.
    exec_statement(connection, "ROLLBACK TO SAVEPOINT tarvos_run_record", "recording the run in TARVOS_RUNS");
    return run_not_recorded(e.what());
  }
  exec_statement(connection, "RELEASE SAVEPOINT tarvos_run_record", "recording the run in TARVOS_RUNS");
  return in_part.empty() ? in_part : run_recorded_in_part(in_part);
}

std::optional<std::vector<RunRecord>> read_postgres_run_records(PGconn* connection,
                                                                const std::optional<RunsOfPeriod>& of) {
  const Columns present = columns_of(connection, run_record_table);
  // A missing table gives nullopt; a table without matching runs gives an empty list.
  if (present.empty()) return std::nullopt;
  std::string names;
  // A blank record, walked only for its column names. Naming just the columns present keeps SELECT
  // from failing on an older table.
  const RunRecord layout;
  for_each_run_record_column(layout, [&](const char* name, const auto&) {
    if (present.contains(name)) names += (names.empty() ? "" : ", ") + std::string(name);
  });
  // Of the runs of one second, in the order they were recorded (the number
  // of the transaction that added each).
  std::string sql = "SELECT " + names + " FROM TARVOS_RUNS";
  PostgresParameters p = scope_parameters(of);
  if (of) {
    // Newest first, so that LIMIT keeps the latest runs: with `most` at 3, the last three. xmin
    // goes through text to bigint because its own type has no sort order, and ctid settles ties
    // within one transaction.
    sql += " WHERE CPR_ID = $1 AND TNM_ID = $2 ORDER BY RUN_AT DESC, xmin::text::bigint DESC, ctid DESC LIMIT $3";
    p.integer(of->most);
  } else {
    // The full list runs the other way, oldest first, and has no limit.
    sql += " ORDER BY RUN_AT, xmin::text::bigint, ctid";
  }
  const outside::PostgresResult rows = exec_with_parameters(connection, sql, p, "reading TARVOS_RUNS");
  std::vector<RunRecord> records;
  for (int i = 0, n = PQntuples(rows.get()); i < n; ++i) {
    int column = 0;
    // This walk must visit the columns in the order in which `names` was built. `column` advances
    // only for selected ones: if the table lacks the second column, the third is read from result
    // column 1 and the second field keeps its initial value.
    for_each_run_record_column(records.emplace_back(), [&](const char* name, auto& field) {
      if (present.contains(name)) read_field(rows.get(), i, column++, field);
    });
  }
  // The same conditions on the table as when writing; otherwise the records are returned with no
  // skipped loans attached.
  if (present.contains(first_added_run_record_column) && !columns_of(connection, run_skips_table).empty())
    attach_skipped_loans(records, read_skips(connection, of));
  return records;
}

}  // namespace host
