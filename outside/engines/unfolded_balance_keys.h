// The BALANCES rows whose stored keys are not already in the folded form the
// balance look-up compares (trailing blanks off, ASCII a-z as A-Z), held in
// memory for one liquidation.  A row whose stored keys are folded is found
// through the table's key (CONCEPT, N_PRESTAMO) by the folded key itself;
// every other row that folds to it is here, by its folded keys, with its
// place in the table's order.  A look-up takes the first in that order of
// the two, as a pass over the whole table would (lowest rowid on SQLite,
// first place in the table on PostgreSQL).
//
// Only the first place of each folded key is kept; the keys sit in one
// buffer, so a row costs its key bytes and 16 bytes more.  Rows that would
// take more than the budget are refused, and the run reads the table
// instead.  Read-only once sealed, and shared by every worker thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace outside {

// A key as the balance look-up folds it, upper(rtrim(...)): trailing blanks
// off, ASCII a-z as A-Z, every other byte as it is.
std::string folded_balance_key(std::string_view key);
// The same into `folded`, whose buffer is reused.
void fold_balance_key(std::string_view key, std::string& folded);

// The memory the keys may take: TARVOS_UNFOLDED_BALANCES_BUDGET in bytes
// when set to a whole number, 8 MiB otherwise.
std::size_t unfolded_balance_keys_budget();

class UnfoldedBalanceKeys {
 public:
  explicit UnfoldedBalanceKeys(std::size_t budget_bytes) : budget_bytes_(budget_bytes) {}

  // One row: its folded keys and its place in the table's order.  False
  // when it does not fit in the budget; the keys are then of no use.
  bool add(std::string_view concept_key, std::string_view loan_key, std::int64_t place);
  // Keeps the first place of every folded key and sorts them for the
  // look-ups; after it the keys are read-only.
  void seal();

  // The first place of a row whose keys fold to (concept_key, loan_key),
  // both already folded; nothing when no such row is here.
  std::optional<std::int64_t> first_place(std::string_view concept_key, std::string_view loan_key) const;
  // The rows read, before seal() kept one per folded key.
  std::int64_t rows_read() const { return rows_read_; }
  std::size_t budget_bytes() const { return budget_bytes_; }

 private:
  struct Entry {
    std::int64_t place;
    std::uint32_t offset;  // of the concept key in keys_; the loan key follows it
    std::uint16_t concept_size;
    std::uint16_t loan_size;
  };
  std::string_view concept_of(const Entry& e) const { return {keys_.data() + e.offset, e.concept_size}; }
  std::string_view loan_of(const Entry& e) const { return {keys_.data() + e.offset + e.concept_size, e.loan_size}; }
  bool before(const Entry& a, std::string_view concept_key, std::string_view loan_key) const;

  std::size_t budget_bytes_;
  std::int64_t rows_read_ = 0;
  std::string keys_;
  std::vector<Entry> entries_;
};

}  // namespace outside
