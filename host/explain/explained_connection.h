// The connection of explain's one worker: the payroll seen through a
// recorder of what the run read, which reads it through a tracing overlay,
// or, for a case file, as it stands.
#pragma once

#include <memory>

#include "host/explain/lookup_recorder.h"
#include "host/explain/tracing_overlay.h"
#include "host/store/payroll_store.h"

namespace host {

class ExplainedConnection final : public WorkerConnection {
 public:
  ExplainedConnection(std::unique_ptr<WorkerConnection> connection, bool as_case)
      : connection_(std::move(connection)),
        overlay_(connection_->database()),
        recorder_(as_case ? connection_->database() : static_cast<outside::PayrollDatabase&>(overlay_)) {}

  // Before the loan is handed to the worker.
  void begin_loan(const CMPRecord& cmp) {
    overlay_.trace_concepts_of(cmp);
    recorder_.clear();
  }
  const LookupRecorder& recorded() const { return recorder_; }

  outside::PayrollDatabase& database() override { return recorder_; }
  std::optional<std::vector<LedgerRow>> ledger_rows(const std::string& sql) override {
    return connection_->ledger_rows(sql);
  }

 private:
  std::unique_ptr<WorkerConnection> connection_;
  TracingOverlay overlay_;
  LookupRecorder recorder_;
};

}  // namespace host
