// The balance a worker's connection looked up last.  The module asks a
// loan's balance two or three times in one run; while the connection reads
// a payroll that cannot change (a read transaction kept open for the whole
// liquidation), the same key asked again gets the same answer without a
// look-up.  The key is kept exactly as asked, so that only the very same
// question is answered from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace outside {

class RememberedBalance {
 public:
  // The balance remembered for this key, if the last look-up was of it.
  const std::optional<double>* find(std::string_view concept_code, std::string_view loan) const {
    return held_ && concept_code == concept_code_ && loan == loan_ ? &value_ : nullptr;
  }
  void keep(std::string_view concept_code, std::string_view loan, std::optional<double> value) {
    concept_code_ = concept_code;
    loan_ = loan;
    value_ = value;
    held_ = true;
  }
  // Nothing is remembered: the payroll read may have changed, or a look-up
  // failed (so that the next one fails the same way).
  void forget() { held_ = false; }

 private:
  bool held_ = false;
  std::string concept_code_;
  std::string loan_;
  std::optional<double> value_;
};

}  // namespace outside
