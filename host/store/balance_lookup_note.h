// The line of a liquidation's summary that says how the workers' balance
// look-ups find their rows when no index on the folded keys serves them,
// and which index would make them fast.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// Why no index on the folded keys serves the look-ups, and the statement
// that would make one.
struct MissingBalanceIndex {
  std::string why;
  std::string index_sql;
};

// Through the table's key and `unfolded_rows` rows read once.
std::string balance_lookups_through_key(const MissingBalanceIndex& missing, std::int64_t unfolded_rows);
// A pass over BALANCES for every look-up: the rows whose keys are not
// stored folded take more than `budget_bytes`.
std::string balance_lookups_over_budget(const MissingBalanceIndex& missing, std::size_t budget_bytes);
// A pass over BALANCES for every look-up: no index serves its key either.
std::string balance_lookups_without_key(const MissingBalanceIndex& missing);

}  // namespace host
