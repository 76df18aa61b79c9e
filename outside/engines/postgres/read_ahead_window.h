// The loans read ahead on PostgreSQL: a window of the loans a host runs next
// on a connection (a liquidation's worker tells up to 128 at once, by their
// codes: PayrollDatabase::read_ahead), whose ledger rows are read in one
// statement and whose balances in another, both sent in one pipeline, so
// that the window waits one round trip where its loans' own statements would
// wait one each.  The module's ledger statement and balance look-ups of those
// loans are then answered from the rows read.
//
// Rows read for later statements are those the statements would read only
// inside a transaction block that reads one payroll throughout: a
// liquidation's, in the run's exported snapshot, begun again in it after a
// refusal.  Outside one, nothing is read ahead.
//
// The ledger rows are read with LIB's key columns' types, so that a key
// compares as the module's untyped literal does: text, varchar, char(n),
// name, citext, a domain over one of them, and the integer types, whose
// codes are read as the server reads the literal; a host reads them once
// for a run, on its own connection (read_postgres_ledger_key_types), and
// hands them to each connection, else the first window reads them.  The
// balances are read only where the index on the folded keys serves the
// look-up; otherwise each loan's goes through the table's key, by its own
// statement.
//
// The ledger rows come in the order the module's statement gives them
// (literal_free_statement.h: LedgerOrder): undated first, then by FECHA, rows
// of one FECHA by their tableoid and ctid.
//
// A loan still goes by its own statement, as without the read-ahead, when:
// - the module's ledger statement has another shape than its plain one;
// - LIB stores no order (a view) and two rows the module counts share a
//   FECHA (it sums them in the order they come, which among equal FECHA is
//   then the plan's, not the sort's);
// - a row would not read (its own statement meets it where it stands);
// - a code of an integer key is not plainly a decimal of the type's range
//   (its own statement reads it, or raises the server's error);
// - two balance rows fold to the loan's keys (the look-up's LIMIT 1 chooses);
// - a key holds a NUL, or the server refuses a statement of the read-ahead.
// A server that fails is met by the next statement, as without it.
//
// SQLite reads nothing ahead (sqlite/database.h).
#pragma once

#include <libpq-fe.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "outside/engines/ledger_columns.h"
#include "outside/engines/literal_free_statement.h"
#include "outside/engines/payroll_database.h"
#include "outside/engines/postgres/result.h"
#include "outside/records/records.h"

namespace outside {

// The types of LIB's key columns as ReadAheadWindow reads them on its first
// window, for a host that reads them once for a run, in the payroll the run
// reads, and hands them to each connection (use_ledger_key_types): empty
// when the ledger is not read ahead (no LIB, or keys of another type).
// Throws std::runtime_error when the server refuses the statement or fails.
std::vector<std::string> read_postgres_ledger_key_types(PGconn* connection);

class ReadAheadWindow {
 public:
  // Reads on `connection`, whose engine answers the module's statements
  // from the window, and counts every statement it sends in `counts`.
  ReadAheadWindow(PGconn* connection, PayrollDatabase::StatementCounts& counts) : conn_(connection), counts_(counts) {}
  ReadAheadWindow(const ReadAheadWindow&) = delete;
  ReadAheadWindow& operator=(const ReadAheadWindow&) = delete;

  // Reads ahead with LIB's key types `types` (read_postgres_ledger_key_types
  // in the payroll this connection reads) rather than reading them itself.
  void use_ledger_key_types(std::vector<std::string> types);

  // Forgets the window read before and reads `loans`' ledger rows in `order`
  // (none when LedgerOrder::as_sent), and their balances when
  // `read_balances` (the index on the folded keys serves them), in one
  // pipeline, when the connection is inside a transaction block; the
  // connection is out of pipeline mode again before it returns.
  // `begin_again` rolls the block back and begins it again after a refusal.
  void read(std::span<const LoanAhead> loans, bool read_balances, LedgerOrder order,
            const std::function<void()>& begin_again);
  void forget();

  // Answers the balance look-up of (concept, loan) from the window: false
  // when it goes by its statement; else `value` is the balance, nothing when
  // no row holds it.  Throws std::invalid_argument when the balance does not
  // read.
  bool balance(std::string_view concept_code, std::string_view loan, std::optional<double>& value) const;
  // Answers the module's ledger statement `sql` from the window, while the
  // connection is inside a transaction block: true with its rows in `rows`,
  // false when it goes by its statement.
  bool answer_ledger(std::string_view sql, std::vector<LIBRecord>& rows) const;

 private:
  // A statement of the read-ahead: its text and values, and its rows once
  // read (null: refused).
  struct PipelinedStatement {
    std::string sql;
    std::vector<std::string> values;
    PostgresResult rows;
  };
  // The keys the ledger read-ahead sends for `loan` as LIB's key types read
  // them: nothing when it goes by its statement (or no types are known).
  std::optional<std::pair<std::string, std::string>> ledger_keys(const LoanAhead& loan) const;
  bool reads_any_ledger() const;
  PipelinedStatement ledger_ahead_statement(LedgerOrder order) const;
  PipelinedStatement balances_ahead_statement() const;
  void run_pipelined(std::vector<PipelinedStatement*> statements, const std::function<void()>& begin_again);
  std::vector<PostgresResult> pipeline(const std::vector<PipelinedStatement*>& statements);
  bool take_ledger_ahead(PostgresResult rows_read);
  bool take_balances_ahead(PostgresResult rows_read);

  PGconn* conn_;
  PayrollDatabase::StatementCounts& counts_;

  // The window read ahead: its loans, and for each the range of its rows in
  // the ledger's result and its row in the balances' result (-1: none;
  // unanswered: by the statement).  Rows of a loan come in the order of the
  // module's statement; where LIB stores none, with the rank of their FECHA.
  struct LoanReadAhead {
    const LoanAhead* keys;
    int first_ledger_row = 0, end_ledger_row = 0;
    bool ledger_answered = false;
    int balance_row = -1;
    bool balance_answered = false;
  };
  std::vector<LoanAhead> window_;
  std::vector<LoanReadAhead> ahead_;
  PostgresResult ledger_ahead_, balances_ahead_;
  LedgerColumns ledger_ahead_columns_;
  bool ledger_ahead_ranked_ = false;  // its second column ranks each row's FECHA
  // LIB's key columns' types, read from the catalog once or handed over:
  // empty when the ledger is not read ahead (no LIB, or keys of another type).
  std::vector<std::string> ledger_key_types_;
  bool ledger_key_types_read_ = false;
};

}  // namespace outside
