// Messages that many loans meet alike, such as a ledger statement rejected
// for every loan when the ledger table is missing: reported once each at the
// end of the run, with the number of loans and the first few of them,
// instead of once per loan.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class RepeatedMessages {
 public:
  // `detail`: what the first loan with this message adds (its statement).
  void add(const std::string& message, const std::string& loan, const std::optional<std::string>& detail);

  // One line per distinct message in the order they were first met, each
  // followed by its first loan's detail on a line of its own:
  //   "<what> for 280 loans: <message> (employee 'E1' loan 'P1', ..., and 277 more)"
  std::vector<std::string> lines(std::string_view what, std::string_view detail_name) const;

 private:
  struct Tally {
    std::string message;
    std::optional<std::string> detail;
    std::int64_t loans = 0;
    std::vector<std::string> first_loans;
  };
  std::vector<Tally> tallies_;
  std::int64_t loans_with_other_messages_ = 0;  // beyond the distinct messages kept
};

}  // namespace host
