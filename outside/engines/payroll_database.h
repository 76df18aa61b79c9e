// The payroll database behind the stand-ins of the payroll system's two
// sibling libraries: the settings, switches and balances that the function
// library reads, and the loan ledger that the dictionary's LIB file runs its
// SQL statement on.  One connection per host thread; an engine (SQLite,
// PostgreSQL) implements it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

struct LIBRecord;

namespace outside {

// A loan the module is about to run on a connection, by the codes it will
// ask for: its ledger statement's two literals (the employee and the loan
// number, trailing blanks off, as the module quotes them) and its balance
// look-up's keys (the capital concept and the loan number as the records
// hold them).
struct LoanAhead {
  std::string employee;
  std::string loan;
  std::string capital_concept;
  std::string balance_loan;
};

class PayrollDatabase {
 public:
  virtual ~PayrollDatabase() = default;

  // The value stored for (concept, name) in SETTINGS, keys matched with
  // trailing blanks insignificant and ASCII case ignored; nothing when unset.
  virtual std::optional<std::string> setting(std::string_view concept_code, std::string_view name) = 0;
  // The value stored for a named switch in SWITCHES, matched likewise.
  virtual std::optional<std::string> switch_value(std::string_view name) = 0;
  // The balance stored for (concept, loan) in BALANCES, matched likewise.
  virtual std::optional<double> balance(std::string_view concept_code, std::string_view loan) = 0;

  // Runs a statement on the ledger; returns the engine's error text, empty
  // when the statement was accepted.  Its rows are then read one by one.
  virtual std::string ledger_statement(std::string_view sql) = 0;
  // Reads the next ledger row into `row` by column name (VALOR, VLR_DESC,
  // REF); false at the end of the rows or on an error.
  virtual bool ledger_next(LIBRecord& row) = 0;

  // Tells the connection the loans the module runs next, in loan order, so
  // that an engine may read their balances and ledger rows in one statement
  // each and answer the module's own statements from them.  An engine that
  // reads nothing ahead answers every statement as sent; so does one for any
  // statement or loan it cannot answer exactly.
  virtual void read_ahead(std::span<const LoanAhead> loans) { (void)loans; }

  // Whether read_ahead() reads anything: a test compares a run read ahead
  // with the same run statement by statement.
  void read_ahead_loans(bool on) { reads_ahead_ = on; }
  // What the connection sent: every statement to the database, and how many
  // of the module's ledger statements and balance look-ups went to it rather
  // than being answered from the rows read ahead.
  struct StatementCounts {
    long statements = 0;
    long ledger_statements = 0;
    long balance_lookups = 0;
  };
  const StatementCounts& statement_counts() const { return counts_; }
  // What LIB is when it stores no order its rows can be read in ("a view"),
  // so that the module's ledger rows of one FECHA come in the server's
  // order; empty while none was met.
  const std::string& unstored_ledger_order() const { return unstored_ledger_order_; }

 protected:
  bool reads_ahead_ = true;
  StatementCounts counts_;
  std::string unstored_ledger_order_;
};

}  // namespace outside
