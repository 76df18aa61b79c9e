// The account a liquidation gives at its end: loans read, loans with rows,
// rows written, the total of every concept, the speed, and, when asked for,
// how many loans' ledger and balances were asked of the database one by one
// rather than read ahead in batches (the statement path).
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class LiquidationSummary {
 public:
  void loan_read() { ++loans_read_; }
  void loan_skipped() { ++loans_skipped_; }
  // Loans counted by a thread that read them apart.
  void add_loans(std::int64_t read, std::int64_t skipped) {
    loans_read_ += read;
    loans_skipped_ += skipped;
  }
  // A computed loan and the number of rows it gave.
  void loan_computed(std::size_t rows);
  void row(std::string_view concept_code, double amount);
  // A line the summary gives after the speed (an index the run made, say).
  void note(std::string line) { notes_.push_back(std::move(line)); }
  // The line on the worker threads, right after the speed.
  void workers(std::string line) { workers_ = std::move(line); }
  // Of the `computed` loans, those whose ledger statement, or balance
  // look-up, went to the database rather than being answered from the rows
  // the workers' connections read ahead.
  void statement_path(std::int64_t computed, std::int64_t ledger, std::int64_t balances) {
    computed_by_workers_ = computed;
    ledger_by_statement_ = ledger;
    balances_by_statement_ = balances;
  }

  struct ConceptTotal {
    std::int64_t rows = 0;
    double total = 0;
  };

  std::int64_t loans_read() const { return loans_read_; }
  std::int64_t loans_skipped() const { return loans_skipped_; }
  std::int64_t loans_with_rows() const { return loans_with_rows_; }
  std::int64_t rows() const { return rows_; }
  // By concept code, in the order of the codes.
  const std::map<std::string, ConceptTotal, std::less<>>& concepts() const { return concepts_; }
  const std::vector<std::string>& notes() const { return notes_; }
  // The loans the workers computed, and of them those whose ledger
  // statement, or balance look-up, went by the statement path.
  std::int64_t computed_by_workers() const { return computed_by_workers_; }
  std::int64_t ledger_by_statement() const { return ledger_by_statement_; }
  std::int64_t balances_by_statement() const { return balances_by_statement_; }

  // `dry_run`: the rows were computed and not written; `verbose`: the
  // statement path too.
  void print(std::FILE* out, const std::string& scope, double seconds, bool dry_run, bool verbose) const;

 private:
  std::int64_t loans_read_ = 0;
  std::int64_t loans_skipped_ = 0;
  std::int64_t loans_computed_ = 0;
  std::int64_t loans_with_rows_ = 0;
  std::int64_t rows_ = 0;
  std::map<std::string, ConceptTotal, std::less<>> concepts_;
  std::vector<std::string> notes_;
  std::string workers_;
  std::int64_t computed_by_workers_ = 0;
  std::int64_t ledger_by_statement_ = 0;
  std::int64_t balances_by_statement_ = 0;
};

}  // namespace host
