/*
 * Groups loans by the exact text of their message and turns the groups into report lines. add()
 * files a loan under its message, and lines() only reads what add() has gathered. Both the tallies
 * and the loan names in each are capped, so memory does not grow with the number of loans.
 */
#include "host/liquidation/repeated_messages.h"

#include <algorithm>

#include "host/output/counted_noun.h"

namespace host {

namespace {

constexpr std::size_t loans_named = 3;
// A payroll whose messages differ loan by loan (each quoting its loan) keeps
// this many; the loans of the others are counted.
constexpr std::size_t distinct_messages_kept = 10;

}  // namespace

void RepeatedMessages::add(const std::string& message, const std::string& loan,
                           const std::optional<std::string>& detail) {
  auto tally = std::find_if(tallies_.begin(), tallies_.end(), [&](const Tally& t) { return t.message == message; });
  if (tally == tallies_.end()) {
    // Only a new text is turned away once ten are kept; a loan whose message already has a tally
    // is still counted there.
    if (tallies_.size() == distinct_messages_kept) {
      ++loans_with_other_messages_;
      return;
    }
    // The detail is stored only here, so those of later loans with the same message are dropped.
    tally = tallies_.insert(tallies_.end(), Tally{message, detail, 0, {}});
  }
  ++tally->loans;
  if (tally->first_loans.size() < loans_named) tally->first_loans.push_back(loan);
}

std::vector<std::string> RepeatedMessages::lines(std::string_view what, std::string_view detail_name) const {
  std::vector<std::string> out;
  for (const Tally& tally : tallies_) {
    std::string line = std::string(what) + " for " + counted(tally.loans, "loan") + ": " + tally.message + " (";
    for (std::size_t i = 0; i < tally.first_loans.size(); ++i) line += (i ? ", " : "") + tally.first_loans[i];
    // Five loans with three named leave "and 2 more"; with three or fewer this is 0 and the suffix
    // is left out.
    const std::int64_t unnamed = tally.loans - static_cast<std::int64_t>(tally.first_loans.size());
    if (unnamed > 0) line += ", and " + std::to_string(unnamed) + " more";
    line += ")";
    if (tally.detail) line += "\n  " + std::string(detail_name) + " of the first: " + *tally.detail;
    out.push_back(line);
  }
  if (loans_with_other_messages_ > 0)
    out.push_back(std::string(what) + " for " + counted(loans_with_other_messages_, "loan") +
                  " more, with other messages");
  return out;
}

}  // namespace host
