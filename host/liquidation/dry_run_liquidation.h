// A liquidation that writes nothing: the reads of the engine's transaction
// (opened read-only) and no delete, insert, run record or commit, so that
// every table keeps its content and a role or file that may only be read
// serves.  Destroyed, the engine's transaction rolls back.
#pragma once

#include <memory>

#include "host/store/payroll_store.h"

namespace host {

class DryRunLiquidation final : public Liquidation {
 public:
  explicit DryRunLiquidation(std::unique_ptr<Liquidation> reads) : reads_(std::move(reads)) {}

  CPRRecord period() override { return reads_->period(); }
  TNMRecord payroll_type() override { return reads_->payroll_type(); }
  void for_each_unreadable_row(const std::function<void(const UnreadableRow&)>& visit) override {
    reads_->for_each_unreadable_row(visit);
  }
  void for_each_duplicate_loan(const std::function<void(const DuplicateLoan&)>& visit) override {
    reads_->for_each_duplicate_loan(visit);
  }
  void for_each_duplicate_balance(const std::function<void(const DuplicateBalance&)>& visit) override {
    reads_->for_each_duplicate_balance(visit);
  }
  bool reads_apart() const override { return reads_->reads_apart(); }
  std::unique_ptr<LoanCursor> loans() override { return reads_->loans(); }
  std::unique_ptr<LoanCursor> loans_apart() override { return reads_->loans_apart(); }

  void delete_scope_rows() override {}
  void insert_row(const ResultRow&) override {}
  void write_pending_rows() override {}
  std::string record_run(const RunRecord&) override { return {}; }
  void commit() override {}

 private:
  std::unique_ptr<Liquidation> reads_;
};

}  // namespace host
