/*
 * Gathers rows with add(), then seal() sorts the entries and drops duplicates, and first_place()
 * binary-searches what is left. The calls must come in that order: a search over unsealed entries
 * could miss a row. Nothing here folds on the way in or out, so callers pass keys already put
 * through fold_balance_key().
 */
#include "outside/engines/unfolded_balance_keys.h"

#include <algorithm>
#include <limits>

#include "outside/runtime/environment_number.h"
#include "outside/runtime/text_ops.h"

namespace outside {

namespace {

constexpr std::size_t default_budget_bytes = 8u << 20;

}  // namespace

std::string folded_balance_key(std::string_view key) {
  std::string folded;
  fold_balance_key(key, folded);
  return folded;
}

void fold_balance_key(std::string_view key, std::string& folded) {
  folded.assign(runtime::clip(key));
  // A plain range test rather than toupper(), so that no locale has a say: "p01a  " becomes
  // "P01A".
  for (char& c : folded)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

std::size_t unfolded_balance_keys_budget() {
  return environment_number<std::size_t>("TARVOS_UNFOLDED_BALANCES_BUDGET", default_budget_bytes);
}

bool UnfoldedBalanceKeys::add(std::string_view concept_key, std::string_view loan_key, std::int64_t place) {
  ++rows_read_;
  constexpr std::size_t most_key_bytes = std::numeric_limits<std::uint16_t>::max();
  // Checked before the casts below: a key of 65536 bytes would otherwise be stored with size 0.
  if (concept_key.size() > most_key_bytes || loan_key.size() > most_key_bytes ||
      keys_.size() + concept_key.size() + loan_key.size() > std::numeric_limits<std::uint32_t>::max())
    return false;
  // Pushed before the key bytes, while keys_.size() is still where they will start: with 10 bytes
  // held, "P01" and "77" give offset 10 and the loan key begins at 13.
  entries_.push_back({place, static_cast<std::uint32_t>(keys_.size()), static_cast<std::uint16_t>(concept_key.size()),
                      static_cast<std::uint16_t>(loan_key.size())});
  keys_.append(concept_key);
  keys_.append(loan_key);
  // What is held, growth room included: the budget bounds the memory taken.
  return keys_.capacity() + entries_.capacity() * sizeof(Entry) <= budget_bytes_;
}

void UnfoldedBalanceKeys::seal() {
  // Place is the last criterion so that std::unique, which keeps the first of equals, keeps the
  // lowest: of places 9 and 4 under one key, 4 stays.
  std::sort(entries_.begin(), entries_.end(), [this](const Entry& a, const Entry& b) {
    if (concept_of(a) != concept_of(b)) return concept_of(a) < concept_of(b);
    if (loan_of(a) != loan_of(b)) return loan_of(a) < loan_of(b);
    return a.place < b.place;
  });
  // The first of each folded key is the one a look-up can find.
  const auto last = std::unique(entries_.begin(), entries_.end(), [this](const Entry& a, const Entry& b) {
    return concept_of(a) == concept_of(b) && loan_of(a) == loan_of(b);
  });
  entries_.erase(last, entries_.end());
}

bool UnfoldedBalanceKeys::before(const Entry& e, std::string_view concept_key, std::string_view loan_key) const {
  if (concept_of(e) != concept_key) return concept_of(e) < concept_key;
  return loan_of(e) < loan_key;
}

std::optional<std::int64_t> UnfoldedBalanceKeys::first_place(std::string_view concept_key,
                                                             std::string_view loan_key) const {
  const auto found = std::partition_point(entries_.begin(), entries_.end(),
                                          [&](const Entry& e) { return before(e, concept_key, loan_key); });
  // partition_point gives the first entry not below the key, which may be a greater key or the
  // end.
  if (found == entries_.end() || concept_of(*found) != concept_key || loan_of(*found) != loan_key) return std::nullopt;
  return found->place;
}

}  // namespace outside
