#include "host/store/balance_lookup_note.h"

#include "host/output/counted_noun.h"

namespace host {

std::string balance_lookups_through_key(const MissingBalanceIndex& missing, std::int64_t unfolded_rows) {
  return "the balance look-ups go through the key of BALANCES and its " + counted(unfolded_rows, "row") +
         " whose keys are not stored folded, read once (" + missing.why + "); " + missing.index_sql +
         " would spare that read";
}

std::string balance_lookups_over_budget(const MissingBalanceIndex& missing, std::size_t budget_bytes) {
  return "the balance look-ups read the whole of BALANCES (" + missing.why +
         "; its rows whose keys are not stored folded take more than the " + std::to_string(budget_bytes) +
         " bytes kept for them); " + missing.index_sql + " would make them fast";
}

std::string balance_lookups_without_key(const MissingBalanceIndex& missing) {
  return "the balance look-ups read the whole of BALANCES (" + missing.why +
         "; no index serves its key (CONCEPT, N_PRESTAMO) either); " + missing.index_sql + " would make them fast";
}

}  // namespace host
