// The payroll database on PostgreSQL: one connection per host thread, the
// look-ups prepared once on it and reused, and the ledger statement run as
// the module sent it, its rows streamed one at a time: a text of the
// module's plain shape through one prepared statement per literal-free text
// with its literals bound untyped (literal_free_statement.h), the module's
// own with its order made explicit (ORDER BY LIB.FECHA NULLS FIRST,
// LIB.tableoid, LIB.ctid; without the last two where LIB stores no order),
// any other text sent as it stands.  The loans a host runs next are read
// ahead, and the module's statements of them answered from their rows
// (read_ahead_window.h).
//
// A statement the server rejects comes back as its error text, as on SQLite.
// A server or session that fails (the connection lost, the backend
// terminated, a cancel, an I/O error) is thrown as std::runtime_error, so
// the caller records a fault: a lost server must never look like an empty
// ledger.
#pragma once

#include <libpq-fe.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "outside/engines/ledger_columns.h"
#include "outside/engines/literal_free_statement.h"
#include "outside/engines/payroll_database.h"
#include "outside/engines/postgres/read_ahead_window.h"
#include "outside/engines/postgres/result.h"
#include "outside/engines/remembered_balance.h"
#include "outside/engines/settings_snapshot.h"
#include "outside/engines/unfolded_balance_keys.h"
#include "outside/records/records.h"

namespace outside {

// The balance look-up's statement, for a host that makes sure an index
// serves it.
extern const char* const postgres_balance_lookup_sql;
// The balance look-up through the table's key by the folded keys ($1 and
// $2 untyped, $3 and $4 as text) and the ctid of the first row of
// UnfoldedBalanceKeys ($5), for a host that makes sure the key serves it.
extern const char* const postgres_exact_balance_lookup_sql;

class PostgresDatabase final : public PayrollDatabase {
 public:
  // Works on an open connection that the caller keeps open meanwhile, idle
  // (outside a transaction block), and uses for nothing else while the
  // engine lives.  Fixes the session's quoting, encoding and digits of reals
  // (see the constructor); throws std::runtime_error when it cannot, and
  // std::invalid_argument when the connection is inside a transaction.
  explicit PostgresDatabase(PGconn* connection);
  ~PostgresDatabase() override;
  PostgresDatabase(const PostgresDatabase&) = delete;
  PostgresDatabase& operator=(const PostgresDatabase&) = delete;

  std::optional<std::string> setting(std::string_view concept_code, std::string_view name) override;
  std::optional<std::string> switch_value(std::string_view name) override;
  std::optional<double> balance(std::string_view concept_code, std::string_view loan) override;
  std::string ledger_statement(std::string_view sql) override;
  bool ledger_next(LIBRecord& row) override;
  // The text this connection runs for the ledger statement `sql`: the
  // module's with undated rows first and rows of one date in their table's
  // and their place's order (NULLS FIRST, tableoid, ctid, where LIB stores
  // such an order); any other as it stands (for a reader of the same rows in
  // the same order, a case file's).
  std::string ledger_text_run(std::string_view sql);
  // Inside the transaction block of read_in_transaction(), reads the
  // window's ledger rows in one statement, and its balances in another when
  // the index on the folded keys serves them, both sent in one pipeline (one
  // round trip); the module's ledger statement and balance look-ups of those
  // loans are then answered from them (see read_ahead_window.h for when a
  // loan still goes by its own statement).  The connection is out of
  // pipeline mode again before it returns.  Outside one, or with
  // read_ahead_loans(false), it reads nothing.
  void read_ahead(std::span<const LoanAhead> loans) override;

  // Answers settings and switches from `snapshot` rather than the tables
  // (for a liquidation, whose payroll does not change while it runs).
  void use_snapshot(std::shared_ptr<const SettingsSnapshot> snapshot) { snapshot_ = std::move(snapshot); }

  // Answers a balance asked again for the same concept and loan from the
  // last look-up, while the connection is inside a transaction block; the
  // caller makes that a READ ONLY transaction of REPEATABLE READ, kept open
  // for as long as it remembers, so that the payroll it sees cannot change.
  // Outside a transaction block every look-up goes to the table.
  void remember_last_balance() { remember_balance_ = true; }

  // Works inside the transaction block that `begin_sql` began on the
  // connection.  A refused ledger statement aborts the block; it is then
  // rolled back and begun again with `begin_sql` (for a liquidation: the same
  // exported snapshot), so that the next statement runs, on the same payroll.
  void read_in_transaction(std::string begin_sql) { begin_again_ = std::move(begin_sql); }
  // Finds a balance through the table's key and `keys` rather than through
  // the folded expressions (for a liquidation that read `keys` in the
  // payroll this connection sees, and whose BALANCES no index on the folded
  // keys serves): the same row, the first in the table's order.
  void use_unfolded_balances(std::shared_ptr<const UnfoldedBalanceKeys> keys) { unfolded_ = std::move(keys); }
  // Reads ahead with LIB's key types `types` (read_postgres_ledger_key_types
  // in the payroll this connection reads) rather than reading them itself.
  void use_ledger_key_types(std::vector<std::string> types) { read_ahead_.use_ledger_key_types(std::move(types)); }

 private:
  // A look-up prepared on the connection under `name` the first time it runs.
  struct Lookup {
    const char* name;
    const char* table;
    const char* sql;
    int parameters;
    bool prepared;
  };

  // Runs a look-up with its values, an empty one as NULL.
  PostgresResult run_lookup(Lookup& lookup, std::initializer_list<std::optional<std::string_view>> values);
  void require_safe_session() const;
  LedgerOrder ledger_order();
  std::string run_ledger(std::string_view sql);
  PostgresResult next_ledger_result();
  std::size_t shared_ledger_statement(const std::string& literal_free_text, int parameters);
  std::optional<std::size_t> send_shared_ledger(std::string_view sql);
  void forget_shared_ledger(std::size_t first, std::size_t end);
  std::string read_first_ledger_result(PostgresResult first);
  void finish_ledger();
  void restore_transaction_after_refusal();

  PGconn* conn_;
  std::shared_ptr<const SettingsSnapshot> snapshot_;
  std::string begin_again_;
  Lookup setting_, switch_, balance_, exact_balance_;
  std::shared_ptr<const UnfoldedBalanceKeys> unfolded_;
  bool remember_balance_ = false;
  RememberedBalance last_balance_;
  // LIB's order as the catalog gave it, inside the transaction block that
  // reads one payroll.
  std::optional<LedgerOrder> remembered_order_;
  // The ledger statement being read: whether the server may still send
  // results, the result whose rows are being read and the next row of it.
  bool ledger_streaming_ = false;
  PostgresResult ledger_rows_;
  int ledger_row_ = 0;
  LedgerColumns ledger_columns_;

  // The ledger statements prepared on the connection, by their literal-free
  // text; an empty name marks a text that would not prepare, which goes the
  // as-sent way without being tried again.
  struct SharedLedgerStatement {
    std::string literal_free_text;
    std::string name;
  };
  bool shares_ledger_statements_ = false;
  std::vector<SharedLedgerStatement> shared_ledger_;

  // The loans read ahead, and the ledger statement being answered from
  // their rows.
  ReadAheadWindow read_ahead_;
  bool answering_ledger_ = false;
  std::vector<LIBRecord> answered_rows_;
  std::size_t answered_next_ = 0;
};

}  // namespace outside
