// The first pass of a liquidation: the period and the payroll type are
// read, then every loan of the scope is read and checked before any is
// computed.  The engine looks for the payroll's refusing rows meanwhile (the
// ledger, balance and setting rows that cannot be read, the loans MSP holds
// twice, the balances BALANCES holds twice); the loans they make bad, and
// those whose fields are bad, are listed, and a bad loan writes nothing (or,
// asked to skip, is skipped and has no rows).
//
// A pass belongs to one transaction: the store's trial, which checks the
// payroll before the run changes the database and is then thrown away, or
// the run's own, whose pass the second pass follows, taking the period, the
// payroll type and the refusing rows from it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "host/liquidation/liquidate.h"
#include "host/liquidation/loan_validation.h"
#include "host/store/merging_concept_codes.h"
#include "host/store/payroll_store.h"
#include "host/store/run_record.h"

namespace host {

class FirstPass {
 public:
  // The loans a run skips are listed by the run proper, not by its trial.
  enum class Of { trial, run };

  FirstPass(Liquidation& transaction, const LiquidationRequest& request, Of of)
      : transaction_(transaction), request_(request), of_(of) {}
  FirstPass(const FirstPass&) = delete;
  FirstPass& operator=(const FirstPass&) = delete;

  // Reads the period and the payroll type, then every loan, and reports the
  // loans that cannot be liquidated; whether the run goes on.  When the
  // store reads apart, the scope's previous rows are deleted meanwhile
  // (scope_rows_deleted()).
  bool check_every_loan();

  const CPRRecord& period() const { return period_; }
  const TNMRecord& payroll_type() const { return payroll_type_; }
  // The refusing rows found, for the second pass to skip the loans they make bad.
  const RefusingRows& refusing_rows() const { return refusing_; }
  bool scope_rows_deleted() const { return scope_rows_deleted_; }
  // The concept codes of the loans read, for the codes TAB_N's cut makes one.
  const MergingConceptCodes& concept_codes() const { return concept_codes_; }
  std::int64_t loans_read() const { return loans_read_; }
  std::int64_t loans_to_compute() const { return loans_to_compute_; }
  // The loans that cannot be liquidated, with their reasons, for the run's
  // record of what --skip-invalid left out.
  const std::vector<SkippedLoan>& skipped() const { return skipped_; }

 private:
  void find_unreadable_rows();
  void find_duplicate_loans();
  void find_duplicate_balances();
  bool check_loans();
  std::vector<std::string> read_and_check_loans(bool with_refusing_rows, bool apart);
  bool report_bad_loans(const std::vector<std::string>& bad);

  Liquidation& transaction_;
  const LiquidationRequest& request_;
  const Of of_;
  CPRRecord period_;
  TNMRecord payroll_type_;
  RefusingRows refusing_;
  MergingConceptCodes concept_codes_;
  std::atomic<std::int64_t> refusing_rows_count_ = 0;  // counted by the pass's threads at once
  std::int64_t loans_read_ = 0;
  std::int64_t loans_to_compute_ = 0;
  std::vector<SkippedLoan> skipped_;
  bool scope_rows_deleted_ = false;
};

}  // namespace host
