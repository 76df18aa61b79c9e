// The payroll database as the tarvos command sees it, whatever engine keeps
// it.  Every SQL text and engine call of `init` and `liquidate` is behind
// these classes; an engine implements them (host/store/sqlite/payroll_store.h,
// host/store/postgres/payroll_store.h) and open_payroll_store() picks the
// engine from the database argument.
//
// A liquidation is one Liquidation object: one transaction on the store's
// own connection, in which the command reads the period, the payroll type
// and the loans (twice: first to check every loan, then to compute them),
// deletes the TAB_N rows in the run's scope and inserts the new ones, and
// commits only when every loan went through.  The deduction module itself
// reads the settings, balances and ledger through one WorkerConnection per
// worker thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/store/loan_filter.h"
#include "host/store/payroll_rows.h"
#include "host/store/run_record.h"
#include "outside/engines/payroll_database.h"
#include "outside/records/record_fields.h"

namespace host {

// The payroll database as a whole cannot serve the command: it is missing,
// it is not a database, a table or column is missing, the period is unknown.
// The message is one line; nothing has been changed.
struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What a wait of the store (for the lock of a run's scope) asks between its
// tries: 0 to go on waiting, anything else to give the wait up, and the wait
// throws StoreStopped with that answer.  A liquidation answers with the stop
// signal it received; empty, the wait is never given up.
using StopToken = std::function<int()>;

// A wait of the store that its stop token gave up; nothing has been changed.
struct StoreStopped {
  int cause;  // the stop token's answer
};

// One loan of MSP with its concept set from CMP, as the store read them, and
// every reason why the loan cannot be liquidated (empty when it can).  The
// two key texts are exactly as stored (a NULL key reads as empty text and is
// one of the problems).
struct LoanInput {
  std::string employee;
  std::string loan;
  MSPRecord msp;
  CMPRecord cmp;
  std::vector<std::string> problems;
};

// A row of a table that a loan's run would read and that cannot be read as
// its field needs: a ledger reference too long for LIB.Ref, text where a
// ledger amount or a balance belongs, a control byte in a setting the trace
// shows.  The keys are as stored; the host matches them to loans as the
// run's look-ups would.
struct UnreadableRow {
  enum class Table { ledger, balance, setting };
  Table table;
  std::string first_key;   // ledger: EMPLEADO; balance and setting: CONCEPT
  std::string second_key;  // ledger and balance: N_PRESTAMO; setting: NAME
  std::string reason;
};

// A loan that MSP holds more than once (host/liquidation/loan_validation.h): the key its
// copies share, both codes without trailing blanks and upper-cased, and how
// many rows hold it.
struct DuplicateLoan {
  std::string employee_key;
  std::string loan_key;
  std::int64_t copies = 0;
};

// A balance that BALANCES holds more than once (host/liquidation/loan_validation.h):
// the key its rows share, CONCEPT and N_PRESTAMO folded as the balance
// look-up folds them (trailing blanks off, ASCII letters upper-cased), and
// how many rows hold it.
struct DuplicateBalance {
  std::string concept_key;
  std::string loan_key;
  std::int64_t copies = 0;
};

// The period, the payroll type and the loans one liquidation covers.
struct RunScope {
  std::string period_id;
  std::string payroll_type_id;
  LoanFilter filter;
};

// One row of TAB_N; the period and the payroll type are the run's.
struct ResultRow {
  std::string_view employee;
  std::string_view loan;
  std::int32_t seq;
  std::string_view concept_code;
  double amount;
};

// The loans of the run's scope in the order EMPLEADO, N_PRESTAMO, read one at
// a time (the store never holds the whole MSP table).
class LoanCursor {
 public:
  virtual ~LoanCursor() = default;
  // Reads the next loan into `loan`; false after the last.
  virtual bool next(LoanInput& loan) = 0;
};

// One liquidation's transaction.  Destroyed without commit(), it rolls back:
// TAB_N keeps the rows it had before the run.
class Liquidation {
 public:
  virtual ~Liquidation() = default;

  // The scope's CPR and TNM rows; StoreError when either is unknown or holds a
  // value that cannot go into its field.
  virtual CPRRecord period() = 0;
  virtual TNMRecord payroll_type() = 0;

  // Calls `visit` for every unreadable ledger, balance or setting row.
  virtual void for_each_unreadable_row(const std::function<void(const UnreadableRow&)>& visit) = 0;
  // Calls `visit` for every loan that MSP holds more than once, among the
  // employees the scope's --employee names (all, without it); the other
  // narrowings are left to the matching of the loans read.
  virtual void for_each_duplicate_loan(const std::function<void(const DuplicateLoan&)>& visit) = 0;
  // Calls `visit` for every balance that BALANCES holds more than once,
  // whichever loans read it; the host matches them to the loans read.
  virtual void for_each_duplicate_balance(const std::function<void(const DuplicateBalance&)>& visit) = 0;
  // Whether the three checks above and loans_apart() read on connections
  // of their own, so that other threads may call them while this one
  // deletes the scope's rows.
  virtual bool reads_apart() const = 0;

  // A fresh pass over the scope's loans.
  virtual std::unique_ptr<LoanCursor> loans() = 0;
  // The same pass, on a connection of its own when reads_apart().
  virtual std::unique_ptr<LoanCursor> loans_apart() = 0;

  // Deletes the TAB_N rows of the scope: the period and payroll type's rows
  // whose employee the scope's filter admits.
  virtual void delete_scope_rows() = 0;
  // Inserts one row of the scope's period and payroll type; a store may hold
  // rows back and write them in batches, at the latest in commit().
  virtual void insert_row(const ResultRow& row) = 0;
  // Writes the rows held back now, so that a failure to write them is
  // reported before whatever the run reports next.
  virtual void write_pending_rows() = 0;
  // Adds the run's record to TARVOS_RUNS, and its skipped loans to
  // TARVOS_RUN_SKIPS, inside this transaction, making the tables and the
  // columns an earlier release's table lacks when they are missing.  A
  // database that refuses it (a role that may not create the table or
  // insert into it) costs the record, not the run, and one that will not
  // add the columns costs what they hold: the warning to show, empty when
  // all of it was written.
  virtual std::string record_run(const RunRecord& record) = 0;
  virtual void commit() = 0;
};

// A connection of one worker thread: the deduction module's look-ups of
// settings, switches and balances and its ledger statement run on it.
class WorkerConnection {
 public:
  virtual ~WorkerConnection() = default;
  virtual outside::PayrollDatabase& database() = 0;
  // Why the connection is gone, once a look-up failed for it (the server
  // ended the session, the network failed); empty while it serves.
  virtual std::string lost_connection() { return {}; }
  // The rows of the deduction module's ledger statement `sql` with every
  // column a case file carries, in the order the engine gives them; nothing
  // when the engine rejects the statement.  StoreError for a row a case file
  // cannot carry (a date that is not YYYY-MM-DD, say).
  virtual std::optional<std::vector<LedgerRow>> ledger_rows(const std::string& sql) = 0;
};

// Filling a payroll (the demo, a test's payroll) in one transaction; rows
// added before commit() are dropped when the loader is destroyed without it.
// The rows' columns and values are described once (payroll_loader.cpp); an
// engine binds the values and inserts the row.
class PayrollLoader {
 public:
  virtual ~PayrollLoader() = default;
  void add_loan(const MSPRecord& msp, std::string_view concept_set_id);
  void add_concept_set(std::string_view id, const CMPRecord& cmp);
  void add_period(std::string_view id, const CPRRecord& cpr);
  void add_payroll_type(std::string_view id, const TNMRecord& tnm);
  void add_ledger_row(const LedgerRow& row);
  void add_setting(const SettingRow& row);
  void add_switch(const SwitchRow& row);
  void add_balance(const BalanceRow& row);
  virtual void commit() = 0;

  // The values of one row, bound in the order of its table's columns.
  class RowValues {
   public:
    virtual void text(std::string_view value) = 0;
    virtual void real(double value) = 0;
    virtual void integer(std::int32_t value) = 0;
    // No date (a day number of 0 or less) as NULL.
    virtual void date(DateField value) = 0;
    // A date as ISO text, none as NULL.
    virtual void iso_date(const std::optional<std::string>& value) = 0;

   protected:
    ~RowValues() = default;
  };

 protected:
  // The tables a loader fills.
  enum class Table { loan, concept_set, period, payroll_type, ledger, setting, switches, balance };
  static constexpr std::size_t table_count = 8;

  static const char* table_name(Table table);
  // INSERT INTO the table (its columns) VALUES (each parameter's number
  // after `mark`: "?1" or "$1").
  static std::string insert_sql(Table table, char mark);

  // The values of a new row of `table`, then its insert once they are bound.
  virtual RowValues& row(Table table) = 0;
  virtual void insert(Table table) = 0;

 private:
  void add_record(Table table, std::string_view key, const void* record);
  void add_row(Table table, const void* row);
};

class PayrollStore {
 public:
  virtual ~PayrollStore() = default;

  // Creates the tables of the payroll that are missing.
  virtual void create_tables() = 0;
  // The first payroll table that holds a row, or nothing when all are empty.
  virtual std::optional<std::string> first_filled_table() = 0;
  virtual std::unique_ptr<PayrollLoader> load() = 0;

  // StoreError naming the first table or column that the liquidation needs
  // and the database lacks.  The ledger LIB is not among them: the deduction
  // module queries it itself, and a rejected ledger query is the module's
  // message to the payroll officer.
  virtual void check_tables() = 0;
  // When a liquidation that writes would change the database before its own
  // transaction (the index of index_balance_lookups(); on SQLite the WAL mode
  // begin_liquidation() puts the file in): a transaction that changes
  // nothing, in which the run first checks that it goes ahead (its period,
  // its payroll type, every loan), so that a refused run leaves the database
  // as it was.  Nothing when the database is ready as it is.
  virtual std::unique_ptr<Liquidation> begin_trial(const RunScope& scope) = 0;
  // Before a liquidation: makes the workers' balance look-ups find their row
  // through an index on the folded keys rather than read the whole of
  // BALANCES, creating the index when none serves and the database lets
  // this connection create one.  The line is for the run's summary: the
  // index made; none when an index already served or none could be made.
  virtual std::vector<std::string> index_balance_lookups() = 0;
  // The run's transaction.  `lock_wait`: how long the run waits for the lock
  // of a scope that another run holds, on an engine whose runs queue on a
  // lock of their own (PostgreSQL's scope lock, host/store/postgres/scope_lock.h,
  // which asks `stop` between its tries); SQLite's runs wait for its write
  // lock, as every connection does (outside::sqlite_lock_wait_ms).
  virtual std::unique_ptr<Liquidation> begin_liquidation(const RunScope& scope, std::chrono::milliseconds lock_wait,
                                                         const StopToken& stop) = 0;
  // After begin_liquidation(), when no index on the folded keys serves the
  // balance look-ups: how the workers find their rows (through the table's
  // key and the rows whose keys are not stored folded, read once in the
  // liquidation's transaction; or a pass over BALANCES), why no index
  // serves and which would make them fast.  The lines are for the run's
  // summary; none when an index serves.
  virtual std::vector<std::string> balance_lookup_notes() = 0;
  // Opened after begin_liquidation(); reads what the last commit left.
  virtual std::unique_ptr<WorkerConnection> open_worker_connection() = 0;

  // The records of TARVOS_RUNS in the order the runs happened; nothing when
  // the table does not exist (no liquidation has committed yet).
  virtual std::optional<std::vector<RunRecord>> recorded_runs() = 0;
};

}  // namespace host
