#include "host/liquidation/first_pass.h"

#include <exception>
#include <thread>

#include "host/output/counted_noun.h"
#include "host/process/stop_signals.h"
#include "host/store/field_checks.h"

namespace host {

namespace {

// Runs `step`, keeping what it throws in `failure`: for a step on a thread
// of its own, whose failure the pass reports after it has joined the thread.
template <typename Step>
void note_failure(std::exception_ptr& failure, Step step) {
  try {
    step();
  } catch (...) {
    failure = std::current_exception();
  }
}

std::string joined(const std::vector<std::string>& reasons) {
  std::string out;
  for (const std::string& r : reasons) out += (out.empty() ? "" : "; ") + r;
  return out;
}

}  // namespace

bool FirstPass::check_every_loan() {
  period_ = transaction_.period();
  payroll_type_ = transaction_.payroll_type();
  return check_loans();
}

// The rows of the payroll that make loans bad, found by the engine.  The
// three may run at once, each on a thread of its own.
void FirstPass::find_unreadable_rows() {
  transaction_.for_each_unreadable_row([this](const UnreadableRow& row) {
    refusing_.add(row);
    ++refusing_rows_count_;
  });
}
void FirstPass::find_duplicate_loans() {
  transaction_.for_each_duplicate_loan([this](const DuplicateLoan& duplicate) {
    refusing_.add(duplicate);
    ++refusing_rows_count_;
  });
}
void FirstPass::find_duplicate_balances() {
  transaction_.for_each_duplicate_balance([this](const DuplicateBalance& duplicate) {
    refusing_.add(duplicate);
    ++refusing_rows_count_;
  });
}

bool FirstPass::check_loans() {
  if (!transaction_.reads_apart()) {
    find_unreadable_rows();
    find_duplicate_loans();
    find_duplicate_balances();
    return report_bad_loans(read_and_check_loans(true, false));
  }
  // The ledger, the balances and the settings are checked, the duplicate
  // loans and balances looked for, and the loans read, on connections of
  // their own, each on a thread of its own, while this thread deletes the
  // scope's previous TAB_N rows (the one table the run changes); a run
  // that stops after all rolls the delete back.  Refusing rows are rare:
  // when there are any, the loans are read again to take them in.  The
  // failures are reported in the order of the steps one after the other:
  // the check of the ledger, the duplicates, the loans' pass, the bad
  // loans, the delete.
  std::exception_ptr scan_failure;
  std::exception_ptr duplicate_loans_failure;
  std::exception_ptr duplicate_balances_failure;
  std::exception_ptr loans_failure;
  std::exception_ptr delete_failure;
  std::vector<std::string> bad;
  {
    std::jthread scan([&] { note_failure(scan_failure, [&] { find_unreadable_rows(); }); });
    std::jthread duplicate_loans([&] { note_failure(duplicate_loans_failure, [&] { find_duplicate_loans(); }); });
    std::jthread duplicate_balances(
        [&] { note_failure(duplicate_balances_failure, [&] { find_duplicate_balances(); }); });
    std::jthread loans([&] { note_failure(loans_failure, [&] { bad = read_and_check_loans(false, true); }); });
    note_failure(delete_failure, [&] { transaction_.delete_scope_rows(); });
  }
  scope_rows_deleted_ = true;
  if (scan_failure) std::rethrow_exception(scan_failure);
  if (duplicate_loans_failure) std::rethrow_exception(duplicate_loans_failure);
  if (duplicate_balances_failure) std::rethrow_exception(duplicate_balances_failure);
  if (loans_failure) std::rethrow_exception(loans_failure);
  if (refusing_rows_count_ > 0) bad = read_and_check_loans(true, false);
  if (!report_bad_loans(bad)) return false;
  if (delete_failure) std::rethrow_exception(delete_failure);
  return true;
}

// Reads every loan (`apart`: on a connection of its own) and checks its
// fields and, when asked, the refusing rows found; the loans that cannot be
// liquidated, with their reasons.
std::vector<std::string> FirstPass::read_and_check_loans(bool with_refusing_rows, bool apart) {
  std::vector<std::string> bad;
  std::int64_t loans = 0;
  skipped_.clear();
  auto cursor = apart ? transaction_.loans_apart() : transaction_.loans();
  for (LoanInput loan; cursor->next(loan);) {
    stop_if_signalled();
    ++loans;
    concept_codes_.add(loan.cmp);
    if (with_refusing_rows) refusing_.check(loan);
    if (loan.problems.empty()) continue;
    bad.push_back(loan_name(loan) + ": " + joined(loan.problems));
    skipped_.push_back({loan.employee, loan.loan, joined(loan.problems)});
  }
  if (request_.scope.filter.employee && loans == 0)
    throw StoreError("MSP holds no loan of the employee " + quoted_text(*request_.scope.filter.employee));
  loans_read_ = loans;
  return bad;
}

// Reports the loans that cannot be liquidated; whether the run goes on.
bool FirstPass::report_bad_loans(const std::vector<std::string>& bad) {
  const std::int64_t loans = loans_read_;
  loans_to_compute_ = loans - static_cast<std::int64_t>(bad.size());
  if (bad.empty()) return true;
  if (of_ == Of::trial && request_.skip_invalid) return true;
  const std::string counts = std::to_string(bad.size()) + " of " + counted(loans, "loan");
  return report_refused_loans(bad, request_.skip_invalid,
                              "skipping " + counts + " that cannot be liquidated (they get no rows)",
                              counts + " cannot be liquidated; nothing was written");
}

}  // namespace host
