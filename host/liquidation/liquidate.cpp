#include "host/liquidation/liquidate.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/liquidation/dry_run_liquidation.h"
#include "host/liquidation/first_pass.h"
#include "host/liquidation/liquidation_hooks.h"
#include "host/liquidation/liquidation_summary.h"
#include "host/liquidation/loan_reader.h"
#include "host/liquidation/loan_validation.h"
#include "host/liquidation/loan_window.h"
#include "host/liquidation/loan_workers.h"
#include "host/liquidation/progress_bar.h"
#include "host/liquidation/repeated_messages.h"
#include "host/liquidation/run_record_of.h"
#include "host/liquidation/summary_json.h"
#include "host/output/counted_noun.h"
#include "host/output/liquidation_outputs.h"
#include "host/output/output_paths.h"
#include "host/output/standard_output.h"
#include "host/process/exit_status.h"
#include "host/process/stop_signals.h"
#include "host/process/terminal.h"
#include "host/store/factory/engine_factory.h"
#include "host/store/field_checks.h"
#include "outside/runtime/quoted_text.h"

namespace host {

namespace {

// Loans in flight per worker: enough that no worker waits for the writer,
// and that the writer need not wait for the oldest loan while its worker is
// off its core for a few milliseconds (the machine may be shared); few
// enough that memory does not grow with the payroll.
constexpr std::size_t loans_in_flight_per_worker = 128;

// A liquidation that ends before its commit; the lines are its report.
struct Stopped : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void report(const std::string& line) {
  std::lock_guard<std::mutex> hold(terminal_lock());
  clear_progress_line();
  std::fprintf(stderr, "tarvos: %s\n", line.c_str());
}

// The module's message about a rejected ledger query ends with the file's
// name and the statement, which differ loan by loan; what comes before them
// tells one message from another.
std::string without_statement(const std::string& message, const std::optional<std::string>& statement) {
  if (!statement) return message;
  const std::string ending = " LIB  " + *statement;
  if (!message.ends_with(ending)) return message;
  return message.substr(0, message.size() - ending.size());
}

std::string scope_name(const RunScope& scope) {
  std::string name = "period " + quoted_text(scope.period_id) + ", payroll type " + quoted_text(scope.payroll_type_id);
  if (scope.filter.employee) name += ", employee " + quoted_text(*scope.filter.employee);
  if (scope.filter.shard) name += ", shard " + scope.filter.shard->name();
  return name;
}

class LiquidationRun {
 public:
  explicit LiquidationRun(const LiquidationRequest& request) : request_(request) {}

  // The rejected ledger statements the run went on past are reported on
  // every way out of the second pass, before whatever ended a run that did
  // not go through.
  int run() {
    try {
      return liquidate();
    } catch (...) {
      report_ledger_messages();
      throw;
    }
  }

 private:
  int liquidate() {
    const auto start = std::chrono::steady_clock::now();
    // A dry run not given --trace writes no trace: its default path is no concern.
    const bool traces = !request_.dry_run || request_.trace_path_given;
    check_output_paths(request_.database, request_.csv_path,
                       traces ? std::optional<std::string>(request_.trace_path) : std::nullopt);
    store_ = open_payroll_store(request_.database, request_.dry_run ? StoreAccess::read_only : liquidation_access);
    store_->check_tables();
    LiquidationOutputs outputs = stage_outputs();
    // A dry run changes nothing, an index included; a run that writes changes
    // the database before its transaction only once it is known to go ahead.
    if (!request_.dry_run) {
      if (!trial_goes_ahead()) return exit_status::nothing_written;
      for (std::string& line : store_->index_balance_lookups()) summary_.note(std::move(line));
    }
    transaction_ = store_->begin_liquidation(request_.scope, liquidation_hooks().lock_wait, StopSignals::received);
    for (std::string& line : store_->balance_lookup_notes()) summary_.note(std::move(line));
    if (request_.dry_run) transaction_ = std::make_unique<DryRunLiquidation>(std::move(transaction_));

    FirstPass first_pass(*transaction_, request_, FirstPass::Of::run);
    if (!first_pass.check_every_loan()) return exit_status::nothing_written;
    for (const std::string& warning : first_pass.concept_codes().warnings()) report(warning);
    if (!first_pass.scope_rows_deleted()) transaction_->delete_scope_rows();
    skipped_ = first_pass.skipped();
    compute_every_loan(first_pass, outputs);
    if (!report_unpayable_loans(first_pass.loans_read())) {
      report_ledger_messages();
      return exit_status::nothing_written;
    }
    transaction_->write_pending_rows();
    record_run();
    if (liquidation_hooks().before_commit) liquidation_hooks().before_commit();
    stop_if_signalled();
    transaction_->commit();
    // The speed is the liquidation's own, not that of whoever reads the CSV.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool csv_written = outputs.publish();
    report_ledger_messages();

    if (request_.json_summary)
      write_standard_output(summary_json({request_.scope, summary_, seconds, threads(), request_.dry_run, run_id_,
                                          outputs.traced() ? std::optional(request_.trace_path) : std::nullopt}));
    std::lock_guard<std::mutex> hold(terminal_lock());
    if (request_.summary && !request_.json_summary) {
      summary_.print(stderr, scope_name(request_.scope), seconds, request_.dry_run, request_.verbose);
      if (outputs.traced())
        std::fprintf(stderr, "  trace lines appended to %s\n", request_.trace_path.c_str());
      else if (request_.dry_run && !request_.trace_path_given)
        std::fprintf(stderr, "  no trace written: a dry run traces only to the file --trace names\n");
    }
    if (csv_written) return exit_status::liquidated;
    return request_.dry_run ? exit_status::nothing_written : exit_status::rows_without_csv;
  }

  // The first pass of the run in the store's trial, which writes nothing,
  // when the store would change the database before the run's transaction
  // (an index, the journal mode): whether the run goes ahead.  The run
  // proper checks again, in its own transaction, the payroll it computes;
  // the trial and its pass are thrown away before.
  bool trial_goes_ahead() {
    std::unique_ptr<Liquidation> trial = store_->begin_trial(request_.scope);
    if (!trial) return true;
    DryRunLiquidation reads(std::move(trial));
    return FirstPass(reads, request_, FirstPass::Of::trial).check_every_loan();
  }

  // The CSV and the trace staged; a CSV that cannot be staged stops the run.
  LiquidationOutputs stage_outputs() const {
    try {
      return LiquidationOutputs({request_.csv_path, request_.trace_path, request_.trace_path_given, request_.dry_run},
                                report);
    } catch (const CsvNotStaged& e) {
      throw Stopped(e.what());
    }
  }

  void report_ledger_messages() {
    for (const std::string& line :
         ledger_messages_.lines("the ledger query was rejected and the run went on", "statement"))
      report(line);
  }

  // The worker threads: those asked for, at least one.
  unsigned threads() const { return request_.threads == 0 ? 1 : request_.threads; }

  // The run's record goes in under a savepoint inside the run's transaction,
  // so that a committed run always has one, a run that fails has none, and a
  // record the database refuses is rolled back alone.
  void record_run() {
    const RunRecord record = run_record_of(request_.scope, summary_, threads(), skipped_);
    const std::string warning = transaction_->record_run(record);
    if (!warning.empty()) report("warning: " + warning);
    // A record refused, or kept without its RUN_ID, leaves the run no key.
    if (!request_.dry_run && warning.empty()) run_id_ = record.run_id;
  }

  // The second pass: the valid loans through the workers, results in order.
  // When the store reads apart and several workers compute, the loans are
  // read on a thread of their own and this thread only writes; one worker
  // is slower than the reading and writing together, and a reading thread
  // would only add its connection.
  void compute_every_loan(const FirstPass& first_pass, LiquidationOutputs& outputs) {
    const unsigned workers_wanted = threads();
    summary_.workers(counted(workers_wanted, "thread") +
                     (request_.threads_counted ? " (the CPUs this process may use)" : ""));
    std::vector<std::unique_ptr<WorkerConnection>> connections;
    for (unsigned i = 0; i < workers_wanted; ++i) {
      connections.push_back(store_->open_worker_connection());
      connections.back()->database().read_ahead_loans(liquidation_hooks().read_ahead);
    }

    LoanWindow window(workers_wanted * loans_in_flight_per_worker);
    LedgerErrorPolicy policy(request_.ledger_errors);
    ProgressBar progress(request_.progress_bar && stderr_is_terminal(), first_pass.loans_to_compute());
    LoanWorkers workers(window, std::move(connections), policy, first_pass.period(), first_pass.payroll_type(),
                        outputs.csv_wanted());
    const RefusingRows& refusing = first_pass.refusing_rows();
    try {
      if (transaction_->reads_apart() && workers_wanted > 1)
        write_loans_read_apart(window, outputs, progress, refusing);
      else
        read_and_write_loans(window, outputs, progress, refusing);
    } catch (...) {
      // Nothing more is computed; the workers end with the loans they hold.
      window.stop_after(-1);
      throw;
    }
    const StatementPathLoans by_statement = workers.finish();
    summary_.statement_path(by_statement.computed, by_statement.ledger, by_statement.balances);
    if (!by_statement.unstored_ledger_order.empty())
      summary_.note("LIB has no stored order (" + by_statement.unstored_ledger_order +
                    "): ledger rows of one date come in the server's order");
  }

  void read_and_write_loans(LoanWindow& window, LiquidationOutputs& outputs, ProgressBar& progress,
                            const RefusingRows& refusing) {
    auto cursor = transaction_->loans();
    bool more = true;
    for (;;) {
      // Fill the window, then hand the new loans to the workers at once.
      while (more && !window.full()) more = read_next_loan(*cursor, window, refusing);
      window.wake_workers();
      if (window.empty()) break;
      // Take back the oldest loan, waiting for it, and every loan after it
      // that is already finished.
      stop_if_signalled_after_pending_rows();
      emit(window.oldest_finished(), window, outputs, progress);
      while (LoanSlot* slot = window.oldest_if_finished()) emit(*slot, window, outputs, progress);
    }
  }

  void write_loans_read_apart(LoanWindow& window, LiquidationOutputs& outputs, ProgressBar& progress,
                              const RefusingRows& refusing) {
    LoanReader reader(window, transaction_->loans_apart(), [&refusing](LoanInput& loan) { refusing.check(loan); });
    for (;;) {
      stop_if_signalled_after_pending_rows();
      LoanSlot* slot = window.oldest_finished_or_end();
      if (slot == nullptr) break;
      emit(*slot, window, outputs, progress);
      while ((slot = window.oldest_if_finished())) emit(*slot, window, outputs, progress);
    }
    reader.finish();
    summary_.add_loans(reader.loans_read(), reader.loans_skipped());
  }

  // A signal stops the run after the rows taken back so far are written, as
  // a failure to write them is the run's first failure.
  void stop_if_signalled_after_pending_rows() {
    if (StopSignals::received()) transaction_->write_pending_rows();
    stop_if_signalled();
  }

  // Reads the next loan into the window's free slot and publishes it, unless
  // it is to be skipped; false after the last loan.
  bool read_next_loan(LoanCursor& cursor, LoanWindow& window, const RefusingRows& refusing) {
    LoanSlot& slot = window.free_slot();
    if (!cursor.next(slot.input)) return false;
    summary_.loan_read();
    refusing.check(slot.input);
    if (slot.input.problems.empty())
      window.publish();
    else
      summary_.loan_skipped();  // the slot is taken again by the next loan
    return true;
  }

  // A loan that stops the run, or whose ledger query was rejected: the rows
  // written so far go to TAB_N first, so that a failure to write them is
  // reported before this loan.  A connection lost is no loan's failure.
  void report_outcome(const LoanSlot& slot) {
    const LoanOutcome& outcome = slot.outcome;
    if (!outcome.lost_connection.empty())
      throw StoreError("the connection to the server was lost (" + outcome.lost_connection + "); nothing was written");
    transaction_->write_pending_rows();
    const std::string name = loan_name(slot.input);
    // A loan that was not computed must never pass for a loan without rows.
    if (outcome.cancelled) throw Stopped(name + ": the loan was not computed");
    if (!outcome.fault.empty()) throw Stopped(name + ": the payroll database could not answer: " + outcome.fault);
    if (outcome.stop_requested) {
      std::string why = name + ": the ledger query was rejected: " + outside::readable_text(outcome.messages.back());
      if (outcome.statement) why += "\n  statement: " + outside::readable_text(*outcome.statement);
      throw Stopped(why + "\n  the liquidation stopped at this loan (--on-ledger-error continue goes on past it)");
    }
    for (const std::string& message : outcome.messages)
      ledger_messages_.add(
          outside::readable_text(without_statement(message, outcome.statement)), name,
          outcome.statement ? std::optional(outside::readable_text(*outcome.statement)) : std::nullopt);
  }

  // Writes the oldest loan's rows and trace lines, in loan order.  A loan
  // whose deductions are not all finite amounts is a bad loan: it writes
  // nothing, and once there is one without --skip-invalid no loan writes
  // anything more, the rest being computed only to list every such loan.
  void emit(LoanSlot& slot, LoanWindow& window, LiquidationOutputs& outputs, ProgressBar& progress) {
    const LoanOutcome& outcome = slot.outcome;
    if (outcome.cancelled || !outcome.fault.empty() || outcome.stop_requested || !outcome.messages.empty())
      report_outcome(slot);
    if (const std::string unpayable = outcome.unpayable_rows(); !unpayable.empty()) {
      unpayable_.push_back(loan_name(slot.input) + ": " + unpayable);
      skipped_.push_back({slot.input.employee, slot.input.loan, unpayable});
      summary_.loan_skipped();
    } else if (request_.skip_invalid || unpayable_.empty()) {
      write_outcome(slot, outputs);
    }
    progress.advance(++emitted_);
    window.release_oldest();
  }

  void write_outcome(const LoanSlot& slot, LiquidationOutputs& outputs) {
    const LoanOutcome& outcome = slot.outcome;
    std::int32_t seq = 0;
    for (const TAB_NEntry& entry : outcome.rows) {
      const ResultRow row{slot.input.employee, slot.input.loan, ++seq, entry.Cpto.view(), entry.Valor};
      transaction_->insert_row(row);
      summary_.row(row.concept_code, row.amount);
    }
    outputs.csv_lines(outcome.csv);
    summary_.loan_computed(outcome.rows.size());
    outputs.trace(outcome.trace);
  }

  // Reports the loans whose deductions came out as no finite amount; whether
  // the run goes on to its commit.
  bool report_unpayable_loans(std::int64_t loans_read) {
    if (unpayable_.empty()) return true;
    const std::string of = " of " + counted(loans_read, "loan");
    return report_refused_loans(
        unpayable_, request_.skip_invalid,
        "skipping " + std::to_string(unpayable_.size()) + " more" + of +
            " whose deductions are not finite amounts (they get no rows)",
        std::to_string(unpayable_.size()) + of +
            " cannot be liquidated, their deductions not being finite amounts; nothing was written");
  }

  const LiquidationRequest& request_;
  std::unique_ptr<PayrollStore> store_;
  std::unique_ptr<Liquidation> transaction_;
  std::vector<std::string> unpayable_;  // loans whose deductions are not finite amounts
  std::vector<SkippedLoan> skipped_;    // the loans the run's record names as skipped
  LiquidationSummary summary_;
  std::optional<std::string> run_id_;  // the run record's, once it is recorded whole
  RepeatedMessages ledger_messages_;
  std::int64_t emitted_ = 0;
};

// A run a stop signal ended before its commit; the exit status.
int report_interruption(int signal) {
  report(std::string("interrupted by SIG") + sigabbrev_np(signal) +
         ": nothing was written; TAB_N keeps its "
         "previous rows");
  return stopped_by_signal_status(signal);
}

}  // namespace

int liquidate(const LiquidationRequest& request) {
  try {
    const StopSignals signals;
    return LiquidationRun(request).run();
  } catch (const OutputPathRefused& e) {
    report(e.what());
    return e.status;
  } catch (const Stopped& e) {
    report(e.what());
    report("nothing was written; TAB_N keeps its previous rows");
    return exit_status::nothing_written;
  } catch (const Interrupted& stop) {
    return report_interruption(stop.signal);
  } catch (const StoreStopped& stop) {  // the wait for the scope's lock, given up for the signal
    return report_interruption(stop.cause);
  } catch (const StoreError& e) {
    report(e.what());
    return exit_status::nothing_written;
  }
}

}  // namespace host
