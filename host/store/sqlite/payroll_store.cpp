#include "host/store/sqlite/payroll_store.h"

#include <sys/stat.h>

#include <set>
#include <utility>
#include <vector>

#include "host/store/balance_lookup_note.h"
#include "host/store/payroll_tables.h"
#include "host/store/sqlite/connection.h"
#include "host/store/sqlite/ledger_rows.h"
#include "host/store/sqlite/liquidation.h"
#include "host/store/sqlite/payroll_loader.h"
#include "host/store/sqlite/run_records.h"
#include "host/store/sqlite/schema.h"
#include "host/store/sqlite/unfolded_balances.h"
#include "outside/engines/sqlite/database.h"
#include "outside/engines/sqlite/errors.h"
#include "outside/engines/sqlite/settings_snapshot.h"
#include "outside/engines/sqlite/values.h"
#include "outside/runtime/file_kind.h"

namespace host {

namespace {

// The deduction module looks settings and balances up with trailing blanks
// and ASCII case ignored (upper(rtrim(...)) on both sides); these indexes on
// the same expressions let SQLite find the row instead of reading the table
// for every loan.
constexpr const char* balance_lookup_index =
    "CREATE INDEX IF NOT EXISTS BALANCES_LOOKUP ON BALANCES (upper(rtrim(CONCEPT)), upper(rtrim(N_PRESTAMO)))";
constexpr const char* lookup_indexes =
    "CREATE INDEX IF NOT EXISTS SETTINGS_LOOKUP ON SETTINGS (upper(rtrim(CONCEPT)), upper(rtrim(NAME)));"
    "CREATE INDEX IF NOT EXISTS BALANCES_LOOKUP ON BALANCES (upper(rtrim(CONCEPT)), upper(rtrim(N_PRESTAMO)));";

SqliteConnection open_connection(SqliteFile& file, int flags) {
  SqliteConnection db;
  try {
    db = file.open(flags | SQLITE_OPEN_NOMUTEX);
  } catch (const std::runtime_error& e) {
    throw StoreError(e.what());
  }
  sqlite3_busy_timeout(db.get(), outside::sqlite_lock_wait_ms);
  return db;
}

// A worker reads the whole liquidation inside one read transaction: every
// look-up sees the same payroll (the liquidation holds the write lock, and
// TAB_N is the only table it changes), and the file's shared lock is taken
// once rather than for every statement, which would serialize the workers
// on the engine's process-wide lock.  Settings and switches come from the
// liquidation's snapshot when it has one; a loan's balance, asked two or
// three times by the module, is looked up once, through the liquidation's
// unfolded balance keys when no index on the folded keys serves.
class SqliteWorkerConnection final : public WorkerConnection {
 public:
  SqliteWorkerConnection(SqliteFile& file, std::shared_ptr<const outside::SettingsSnapshot> snapshot,
                         std::shared_ptr<const outside::UnfoldedBalanceKeys> unfolded)
      : connection_(open_connection(file, SQLITE_OPEN_READONLY)), database_(connection_.get()) {
    database_.use_snapshot(std::move(snapshot));
    if (unfolded) database_.use_unfolded_balances(std::move(unfolded));
    database_.remember_last_balance();
    try {
      exec_sqlite(connection_.get(), "BEGIN; SELECT count(*) FROM sqlite_schema;");
    } catch (const std::runtime_error& e) {
      throw StoreError(std::string("cannot open a worker's connection: ") + e.what());
    }
  }
  outside::PayrollDatabase& database() override { return database_; }
  std::optional<std::vector<LedgerRow>> ledger_rows(const std::string& sql) override {
    return read_sqlite_ledger_rows(connection_.get(), database_.ledger_text_run(sql));
  }

 private:
  SqliteConnection connection_;  // closed after database_ has dropped its statements
  outside::SqliteDatabase database_;
};

class SqlitePayrollStore final : public PayrollStore {
 public:
  SqlitePayrollStore(const std::string& path, StoreAccess access)
      : file_(path), read_only_(access == StoreAccess::read_only) {
    struct stat file {};
    const bool exists = ::stat(path.c_str(), &file) == 0;
    if (access != StoreAccess::create_if_missing && !exists)
      throw StoreError("the database file " + path + " does not exist");
    if (exists && !S_ISREG(file.st_mode))
      throw StoreError(path + " is " + outside::kind_of_special_file(file.st_mode) + ", not a database file");
    const int create = access == StoreAccess::create_if_missing ? SQLITE_OPEN_CREATE : 0;
    // Read-only, the file and its folder may be unwritable.
    db_ = open_connection(file_, (read_only_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | create);
    // Opening does not read the file; the first statement finds out whether
    // it is a database at all.
    sqlite3_stmt* probe = nullptr;
    const int rc = sqlite3_prepare_v2(db_.get(), "SELECT count(*) FROM sqlite_schema", -1, &probe, nullptr);
    sqlite3_finalize(probe);
    if (rc == SQLITE_NOTADB) throw StoreError(path + " is not a SQLite database");
    if (rc != SQLITE_OK)
      throw StoreError("cannot read the database " + path + ": " + sqlite_first_read_failure(db_.get(), path));
  }

  // A store that only reads leaves the folder as it found it: no -wal and
  // -shm files that only its connections made or kept.  The workers'
  // connections are closed before the store.
  ~SqlitePayrollStore() override {
    if (!read_only_) return;
    db_.reset();
    close_as_last_reader(file_);
  }

  void create_tables() override {
    exec(sqlite_schema);
    exec(lookup_indexes);
    use_wal();
  }

  std::optional<std::string> first_filled_table() override {
    for (const char* table : payroll_tables) {
      if (columns_of(table).empty()) continue;
      const std::string sql = std::string("SELECT 1 FROM ") + table + " LIMIT 1";
      SqliteStatement s = prepare(sql.c_str());
      const int rc = sqlite3_step(s.get());
      if (rc == SQLITE_ROW) return table;
      if (rc != SQLITE_DONE) throw StoreError(std::string("cannot read the table ") + table + ": " + message());
    }
    return std::nullopt;
  }

  std::unique_ptr<PayrollLoader> load() override {
    try {
      return std::make_unique<SqlitePayrollLoader>(db_.get());
    } catch (const std::runtime_error& e) {
      throw StoreError(std::string("cannot fill the payroll: ") + e.what());
    }
  }

  void check_tables() override {
    for (const auto& [table, columns] : required_columns) {
      const std::set<std::string> present = columns_of(table);
      if (present.empty()) throw StoreError("the payroll database " + file_.path() + " has no table " + table);
      for (const std::string& column : columns)
        if (!present.count(column))
          throw StoreError("the table " + table + " of " + file_.path() + " has no column " + column);
    }
  }

  std::vector<std::string> index_balance_lookups() override {
    if (balance_lookup_indexed()) return {};
    // In a transaction of its own, before the liquidation's: the workers'
    // connections see only what is committed.
    try {
      exec_sqlite(db_.get(), balance_lookup_index);
    } catch (const std::runtime_error& e) {
      missing_index_ = {std::string("the index could not be made: ") + e.what(), balance_lookup_index};
      return {};
    }
    if (!balance_lookup_indexed()) {
      missing_index_ = {"an index named BALANCES_LOOKUP that does not serve them is in the way",
                        std::string(balance_lookup_index) + " under another name"};
      return {};
    }
    return {
        "made an index on BALANCES (BALANCES_LOOKUP), so that this run and the next ones find each loan's "
        "balances at once"};
  }

  // The file changes before a liquidation when it is not in WAL mode or when
  // the index of the balance look-ups is to be made: no index serves them
  // and the name is free.
  std::unique_ptr<Liquidation> begin_trial(const RunScope& scope) override {
    if (journal_mode() == "wal" && (balance_lookup_indexed() || balance_index_name_taken())) return nullptr;
    return std::make_unique<SqliteLiquidation>(db_.get(), file_, scope, !columns_of("LIB").empty(), false);
  }

  // SQLite waits for its write lock in the engine (its busy timeout), which
  // takes neither the run's lock wait nor a stop token.
  std::unique_ptr<Liquidation> begin_liquidation(const RunScope& scope, std::chrono::milliseconds,
                                                 const StopToken&) override {
    if (!read_only_) use_wal();
    auto liquidation =
        std::make_unique<SqliteLiquidation>(db_.get(), file_, scope, !columns_of("LIB").empty(), read_only_);
    // Read inside the liquidation's transaction: the payroll the workers see.
    snapshot_ = outside::read_sqlite_settings_snapshot(db_.get());
    choose_balance_lookups();
    return liquidation;
  }

  std::vector<std::string> balance_lookup_notes() override { return balance_notes_; }

  std::unique_ptr<WorkerConnection> open_worker_connection() override {
    return std::make_unique<SqliteWorkerConnection>(file_, snapshot_, unfolded_);
  }

  std::optional<std::vector<RunRecord>> recorded_runs() override {
    try {
      return read_sqlite_run_records(db_.get());
    } catch (const std::runtime_error& e) {
      throw StoreError(file_.path() + ": " + e.what());
    }
  }

 private:
  std::string message() const { return sqlite3_errmsg(db_.get()); }

  // When no index on the folded keys serves the balance look-ups: through
  // the table's key and the unfolded keys read here, in the liquidation's
  // transaction, when the key serves and they fit; otherwise a pass over
  // the table for every look-up.  Either way the summary says which.
  void choose_balance_lookups() {
    unfolded_.reset();
    balance_notes_.clear();
    if (balance_lookup_indexed()) return;
    if (missing_index_.why.empty())
      missing_index_ = {read_only_ ? "a dry run makes no index" : "no index serves them", balance_lookup_index};
    if (!exact_balance_lookup_keyed()) {
      balance_notes_.push_back(balance_lookups_without_key(missing_index_));
      return;
    }
    const std::size_t budget = outside::unfolded_balance_keys_budget();
    try {
      unfolded_ = read_sqlite_unfolded_balances(db_.get(), budget);
    } catch (const std::runtime_error& e) {
      throw StoreError("cannot read the keys of BALANCES: " + std::string(e.what()));
    }
    balance_notes_.push_back(unfolded_ ? balance_lookups_through_key(missing_index_, unfolded_->rows_read())
                                       : balance_lookups_over_budget(missing_index_, budget));
  }

  // Whether the engine finds a balance through an index: the plan of the
  // look-up's own statement searches BALANCES instead of scanning it.
  bool balance_lookup_indexed() { return plan_searches(outside::sqlite_balance_lookup_sql); }

  // Whether the table's key serves the look-up by the folded keys; a table
  // without rowids cannot give the rows' places, and is read whole.
  bool exact_balance_lookup_keyed() {
    try {
      return plan_searches(outside::sqlite_exact_balance_lookup_sql);
    } catch (const StoreError&) {
      return false;
    }
  }

  // Whether the plan of `lookup` finds its rows of BALANCES without a pass
  // over the whole table.
  bool plan_searches(const char* lookup) {
    const std::string sql = std::string("EXPLAIN QUERY PLAN ") + lookup;
    SqliteStatement plan = prepare(sql.c_str());
    bool searched = false, scanned = false;
    int rc;
    while ((rc = sqlite3_step(plan.get())) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(plan.get(), 3);
      const std::string_view detail = text == nullptr ? "" : reinterpret_cast<const char*>(text);
      if (detail.starts_with("SEARCH BALANCES")) searched = true;
      if (detail.starts_with("SCAN BALANCES")) scanned = true;
    }
    if (rc != SQLITE_DONE) throw StoreError("cannot read the plan of the balance look-up: " + message());
    return searched && !scanned;
  }

  void exec(const char* sql) {
    try {
      exec_sqlite(db_.get(), sql);
    } catch (const std::runtime_error& e) {
      throw StoreError(file_.path() + ": " + e.what());
    }
  }

  SqliteStatement prepare(const char* sql) {
    try {
      return prepare_sqlite(db_.get(), sql);
    } catch (const std::runtime_error& e) {
      throw StoreError(file_.path() + ": " + e.what());
    }
  }

  // The upper-cased column names of a table (names are case-insensitive);
  // empty when there is no such table.
  std::set<std::string> columns_of(const std::string& table) {
    SqliteStatement s = prepare("SELECT upper(name) FROM pragma_table_info(?1)");
    sqlite3_bind_text(s.get(), 1, table.c_str(), -1, SQLITE_STATIC);
    std::set<std::string> names;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
      names.insert(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
    // A failed read is not a missing table.
    if (rc != SQLITE_DONE)
      throw StoreError("cannot read the columns of " + table + ": " + outside::sqlite_failure(db_.get()));
    return names;
  }

  std::string journal_mode() {
    SqliteStatement s = prepare("PRAGMA journal_mode");
    if (sqlite3_step(s.get()) != SQLITE_ROW)
      throw StoreError("cannot read the journal mode of " + file_.path() + ": " + outside::sqlite_failure(db_.get()));
    return outside::column_text(s.get(), 0, "journal_mode");
  }

  // Whether an index or table named BALANCES_LOOKUP is there already, so
  // that the index of the balance look-ups cannot be made under that name.
  bool balance_index_name_taken() {
    SqliteStatement s = prepare("SELECT 1 FROM sqlite_schema WHERE upper(name) = 'BALANCES_LOOKUP'");
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
      throw StoreError("cannot read the schema of " + file_.path() + ": " + outside::sqlite_failure(db_.get()));
    return rc == SQLITE_ROW;
  }

  // Worker connections read while the liquidation writes only in WAL mode;
  // the mode stays with the file.
  void use_wal() {
    SqliteStatement s = prepare("PRAGMA journal_mode=WAL");
    const int rc = sqlite3_step(s.get());
    const char* mode = rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)) : nullptr;
    if (mode == nullptr || std::string_view(mode) != "wal")
      throw StoreError("cannot put the database " + file_.path() + " in WAL mode: " +
                       (rc == SQLITE_ROW ? std::string("the file system does not support it") : message()));
  }

  SqliteFile file_;  // before db_: closed after it
  bool read_only_;
  SqliteConnection db_;
  std::shared_ptr<const outside::SettingsSnapshot> snapshot_;
  MissingBalanceIndex missing_index_;
  std::shared_ptr<const outside::UnfoldedBalanceKeys> unfolded_;
  std::vector<std::string> balance_notes_;
};

}  // namespace

std::unique_ptr<PayrollStore> open_sqlite_payroll_store(const std::string& path, StoreAccess access) {
  // SQLite counts its memory under one process-wide lock unless told not
  // to, which serializes the workers; the setting must come before SQLite's
  // first use in the process (later it is refused, and nothing is lost).
  static const int memory_counting_off = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  static_cast<void>(memory_counting_off);
  return std::make_unique<SqlitePayrollStore>(path, access);
}

}  // namespace host
