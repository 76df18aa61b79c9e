#include "host/liquidation/loan_workers.h"

#include <exception>

#include "host/output/csv_writer.h"
#include "outside/loan_call.h"
#include "outside/runtime/text_ops.h"
#include "outside/thread_binding.h"

namespace host {

namespace {

// Loans a worker takes at most at once and tells its connection of, so that
// their balances and ledger rows come in one statement each: as many as the
// window holds for each worker (a 2,000-loan run on PostgreSQL then sends
// about 0.04 statements a loan from one worker).
constexpr std::size_t loans_read_ahead = 128;

}  // namespace

LoanWorkers::LoanWorkers(LoanWindow& window, std::vector<std::unique_ptr<WorkerConnection>> connections,
                         LedgerErrorPolicy& policy, const CPRRecord& period, const TNMRecord& payroll_type,
                         bool csv_lines)
    : window_(window),
      policy_(policy),
      period_(period),
      payroll_type_(payroll_type),
      csv_lines_(csv_lines),
      procedure_(load_deduction_module()),
      connections_(std::move(connections)),
      counted_(connections_.size()) {
  threads_.reserve(connections_.size());
  for (std::size_t i = 0; i < connections_.size(); ++i)
    threads_.emplace_back([this, i] { work(*connections_[i], counted_[i]); });
}

LoanWorkers::~LoanWorkers() { finish(); }

StatementPathLoans LoanWorkers::finish() {
  window_.close();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
  StatementPathLoans sum;
  for (const StatementPathLoans& counted : counted_) {
    sum.computed += counted.computed;
    sum.ledger += counted.ledger;
    sum.balances += counted.balances;
    if (sum.unstored_ledger_order.empty()) sum.unstored_ledger_order = counted.unstored_ledger_order;
  }
  return sum;
}

void LoanWorkers::work(WorkerConnection& connection, StatementPathLoans& counted) {
  outside::TraceFile trace;
  trace.open = true;
  WorkerUserInterface ui(policy_);
  std::vector<LoanSlot*> loans;
  std::vector<outside::LoanAhead> ahead;
  while (window_.take(loans, loans_read_ahead)) {
    ahead.clear();
    for (const LoanSlot* slot : loans) ahead.push_back(loan_ahead(*slot));
    connection.database().read_ahead(ahead);
    for (LoanSlot* slot : loans) {
      if (window_.stopped_before(slot->index)) {
        slot->outcome.cancelled = true;
      } else {
        // Whatever goes wrong with one loan stops the liquidation at that
        // loan; it must not end the worker thread (and the process) unreported.
        try {
          compute(*slot, connection, trace, ui, counted);
          if (csv_lines_) make_csv_lines(*slot);
        } catch (const std::exception& e) {
          slot->outcome.fault = std::string("the liquidation of this loan failed: ") + e.what();
        }
        if (!slot->outcome.fault.empty()) slot->outcome.lost_connection = connection.lost_connection();
        if (slot->outcome.stop_requested || !slot->outcome.fault.empty()) window_.stop_after(slot->index);
      }
      window_.finish(*slot);
    }
  }
}

outside::LoanAhead LoanWorkers::loan_ahead(const LoanSlot& slot) {
  const MSPRecord& msp = slot.input.msp;
  return {std::string(runtime::clip(msp.EMPLEADO.view())), std::string(runtime::clip(msp.N_Prestamo.view())),
          std::string(slot.input.cmp.Cpto_K.view()), std::string(msp.N_Prestamo.view())};
}

void LoanWorkers::compute(LoanSlot& slot, WorkerConnection& connection, outside::TraceFile& trace,
                          WorkerUserInterface& ui, StatementPathLoans& counted) {
  // The trace buffer moves between the worker and the slot, so that neither
  // allocates anew for every loan.
  trace.lines.swap(slot.outcome.trace);
  trace.lines.clear();
  ui.begin_loan(slot);

  const outside::PayrollDatabase::StatementCounts before = connection.database().statement_counts();
  // The loan's deduction entries go straight to its slot rather than through
  // the process's queue, which every worker would otherwise lock for each loan.
  const std::string fault =
      outside::run_loan(procedure_, {slot.input.msp, slot.input.cmp, period_, payroll_type_, slot.index},
                        {&connection.database(), &trace, &ui, &slot.outcome.rows}, outside::ModuleThrows::fault);
  if (!fault.empty()) slot.outcome.fault = fault;
  const outside::PayrollDatabase::StatementCounts& after = connection.database().statement_counts();
  ++counted.computed;
  if (after.ledger_statements > before.ledger_statements) ++counted.ledger;
  if (after.balance_lookups > before.balance_lookups) ++counted.balances;
  counted.unstored_ledger_order = connection.database().unstored_ledger_order();
  slot.outcome.trace.swap(trace.lines);
}

void LoanWorkers::make_csv_lines(LoanSlot& slot) {
  std::int32_t seq = 0;
  for (const TAB_NEntry& entry : slot.outcome.rows)
    append_csv_row(slot.outcome.csv, slot.input.employee, slot.input.loan, ++seq, entry.Cpto.view(), entry.Valor);
}

}  // namespace host
