/*
 * Merges two sorted row streams into one series of keys. Each stream is first folded so that a key
 * appears once with its summed amount; the merge then takes the smaller current key, or both when
 * they are equal, and reports it. Rows out of key order would split keys or miss pairs.
 */
#include "host/diff/period_comparison.h"

#include <tuple>

namespace host {

namespace {

// A tuple of references, not copies: use it only while the line lives.
auto key_of(const ResultLine& line) { return std::tie(line.employee, line.loan, line.concept_code); }

// A period's rows one key at a time, the amounts of a key's rows summed.
class Deductions {
 public:
  // Reads one row ahead but makes nothing current; advance() must be called once before empty() or
  // current() mean anything.
  explicit Deductions(ResultCursor& cursor) : cursor_(cursor) { more_ = cursor_.next(pending_); }

  bool empty() const { return !held_; }
  const ResultLine& current() const { return current_; }

  void advance() {
    held_ = more_;
    if (!more_) return;
    // Rows of 10 and 5 with one key become 15. The row that ends the loop belongs to the next key
    // and waits in pending_.
    current_ = pending_;
    while ((more_ = cursor_.next(pending_)) && key_of(pending_) == key_of(current_)) current_.amount += pending_.amount;
  }

 private:
  ResultCursor& cursor_;
  ResultLine pending_;
  bool more_ = false;
  ResultLine current_;
  bool held_ = false;  // current_ is a key's deduction, not past the last
};

}  // namespace

const char* change_name(const DeductionChange& change) {
  if (!change.from) return "appeared";
  if (!change.to) return "disappeared";
  return "changed";
}

void compare_periods(ResultCursor& from, ResultCursor& to, const std::function<void(const DeductionChange&)>& visit) {
  Deductions a(from), b(to);
  a.advance();
  b.advance();
  while (!a.empty() || !b.empty()) {
    // With equal keys both flags are true; otherwise only the smaller key's side is taken, and the
    // other amount stays absent.
    const bool take_a = !a.empty() && (b.empty() || key_of(a.current()) <= key_of(b.current()));
    const bool take_b = !b.empty() && (a.empty() || key_of(b.current()) <= key_of(a.current()));
    const ResultLine& keyed = take_a ? a.current() : b.current();
    DeductionChange change{keyed.employee, keyed.loan, keyed.concept_code, std::nullopt, std::nullopt};
    if (take_a) change.from = a.current().amount;
    if (take_b) change.to = b.current().amount;
    visit(change);
    // Only after the visit, because advancing overwrites the row that `keyed` refers to.
    if (take_a) a.advance();
    if (take_b) b.advance();
  }
}

}  // namespace host
