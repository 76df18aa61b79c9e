#include "host/explain/explain_run.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "host/case/case_runner.h"
#include "host/explain/explained_connection.h"
#include "host/explain/explanation_json.h"
#include "host/explain/loan_case_json.h"
#include "host/explain/trace_items.h"
#include "host/explain/untraced_steps.h"
#include "host/liquidation/ledger_error_policy.h"
#include "host/liquidation/loan_validation.h"
#include "host/liquidation/loan_window.h"
#include "host/liquidation/loan_workers.h"
#include "host/output/amount_text.h"
#include "host/output/counted_noun.h"
#include "host/output/standard_output.h"
#include "host/store/factory/engine_factory.h"
#include "host/store/field_checks.h"
#include "host/store/merging_concept_codes.h"
#include "outside/engines/lock_wait.h"
#include "outside/runtime/quoted_text.h"

namespace host {

namespace {

// Stricter than ==, which takes 0.0 and -0.0 as equal, and unlike it finds a NaN equal to itself
// when the bits match.
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Order matters: rows are compared by position, by concept and exact amount.
bool same_rows(const std::vector<TAB_NEntry>& a, const std::vector<TAB_NEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].Cpto.view() != b[i].Cpto.view() || !same_bits(a[i].Valor, b[i].Valor)) return false;
  return true;
}

// One trace line for the officer: each item as its label, its value and
// what the label means; the line as written above them when asked for, or
// when it cannot be cut into its items.
std::string trace_line_explanation(std::string_view record, const std::optional<std::vector<TraceItem>>& items,
                                   bool raw) {
  std::string out;
  if (raw || !items) out += "    as written: " + outside::readable_text(record) + "\n";
  if (!items) return out + "    (explain cannot tell this line's items apart)\n";
  for (const TraceItem& item : *items) {
    out += "    " + item.label;
    if (item.entry->value != TraceValue::none)
      out += ": " + (item.value.empty() ? "(empty)" : outside::readable_text(item.value));
    out += " — " + std::string(item.entry->meaning) + "\n";
  }
  return out;
}

class ExplainRun {
 public:
  explicit ExplainRun(const ExplainRequest& request) : request_(request) {}

  int run() {
    auto store = open_payroll_store(request_.database, explain_access);
    store->check_tables();
    auto transaction =
        store->begin_liquidation(request_.scope, std::chrono::milliseconds(outside::database_lock_wait_ms), {});
    period_ = transaction->period();
    payroll_type_ = transaction->payroll_type();
    const std::vector<LoanInput> loans = loans_to_explain(*transaction);
    if (!all_valid(loans)) return 1;
    warn_of_merging_codes(loans);

    auto connection = std::make_unique<ExplainedConnection>(store->open_worker_connection(), request_.as_case);
    ExplainedConnection& view = *connection;
    std::vector<std::unique_ptr<WorkerConnection>> connections;
    connections.push_back(std::move(connection));
    LoanWindow window(1);
    LedgerErrorPolicy go_on(LedgerErrorChoice::go_on);
    LoanWorkers worker(window, std::move(connections), go_on, period_, payroll_type_, false);
    for (const LoanInput& loan : loans) {
      view.begin_loan(loan.cmp);
      window.free_slot().input = loan;
      window.publish();
      window.wake_workers();
      const LoanSlot& slot = window.oldest_finished();
      if (!slot.outcome.fault.empty())
        throw StoreError(loan_name(loan) + ": the payroll database could not answer: " + slot.outcome.fault);
      // Standard output that takes no more ends the explanation at this loan.
      write_standard_output(request_.as_case ? case_of(loan, slot.outcome, view) + "\n"
                                             : explanation(loan, slot.outcome, view));
      window.release_oldest();
    }
    return 0;
  }

 private:
  // The employee's loans (or the one asked for) as the liquidation reads
  // and checks them: the unreadable rows and the duplicates among them.
  std::vector<LoanInput> loans_to_explain(Liquidation& transaction) {
    RefusingRows refusing;
    // The three passes fill `refusing` before the first loan is read, because check() judges a
    // loan by what was gathered here.
    transaction.for_each_unreadable_row([&](const UnreadableRow& row) { refusing.add(row); });
    transaction.for_each_duplicate_loan([&](const DuplicateLoan& duplicate) { refusing.add(duplicate); });
    transaction.for_each_duplicate_balance([&](const DuplicateBalance& duplicate) { refusing.add(duplicate); });
    std::vector<LoanInput> loans;
    auto cursor = transaction.loans();
    for (LoanInput loan; cursor->next(loan);) {
      // Skipped before the check, so problems of the employee's other loans do not stop the
      // explanation of the one asked for.
      if (request_.loan && loan.loan != *request_.loan) continue;
      refusing.check(loan);
      loans.push_back(loan);
    }
    // Dereferenced without a test: the request's scope must name an employee.
    const std::string employee = quoted_text(*request_.scope.filter.employee);
    if (loans.empty() && request_.loan)
      throw StoreError("MSP holds no loan " + quoted_text(*request_.loan) + " of the employee " + employee);
    if (loans.empty()) throw StoreError("MSP holds no loan of the employee " + employee);
    return loans;
  }

  // Names the concept codes that go to TAB_N as one, as the liquidation does.
  static void warn_of_merging_codes(const std::vector<LoanInput>& loans) {
    MergingConceptCodes codes;
    for (const LoanInput& loan : loans) codes.add(loan.cmp);
    for (const std::string& warning : codes.warnings()) std::fprintf(stderr, "tarvos: %s\n", warning.c_str());
  }

  // Lists the loans that cannot be liquidated, as the liquidation does.
  static bool all_valid(const std::vector<LoanInput>& loans) {
    std::vector<std::string> bad;
    for (const LoanInput& loan : loans) {
      std::string reasons;
      for (const std::string& r : loan.problems) reasons += (reasons.empty() ? "" : "; ") + r;
      if (!reasons.empty()) bad.push_back(loan_name(loan) + ": " + reasons);
    }
    if (bad.empty()) return true;
    std::fprintf(stderr, "tarvos: %zu of %s cannot be liquidated:\n", bad.size(),
                 counted(static_cast<std::int64_t>(loans.size()), "loan").c_str());
    for (const std::string& line : bad) std::fprintf(stderr, "  %s\n", line.c_str());
    return false;
  }

  // The rows, the messages and the trace of one loan, then what the trace
  // leaves out, for the officer: codes, amounts and trace text as a person
  // reads them (the trace file keeps them exact, and so does --raw the amounts);
  // or all of it as JSON, exact.
  std::string explanation(const LoanInput& loan, const LoanOutcome& outcome, ExplainedConnection& view) {
    std::vector<std::string_view> records;
    TracedLines traced;
    for (std::string_view lines = outcome.trace; !lines.empty();) {
      const std::size_t end = lines.find('\n');
      records.push_back(lines.substr(0, end));
      traced.push_back(trace_items(records.back()));
      lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    }
    const std::optional<std::vector<LedgerRow>> ledger = ledger_read(loan, view);
    const std::string untraced =
        untraced_steps({loan, period_, payroll_type_, view.recorded(), ledger, traced, outcome.rows});
    if (request_.json) return explanation_json({request_.scope, loan, outcome, records, traced, untraced});

    std::string out = loan_name(loan) + ": " + counted(static_cast<std::int64_t>(outcome.rows.size()), "row") + "\n";
    std::int32_t seq = 0;
    for (const TAB_NEntry& row : outcome.rows)
      out += "  " + std::to_string(++seq) + "  " + outside::readable_text(row.Cpto.view()) + "  " +
             (request_.raw ? amount_text(row.Valor) : amount_for_people(row.Valor)) + "\n";
    for (const std::string& message : outcome.messages)
      out += "  the ledger query was rejected: " + outside::readable_text(message) + "\n";
    for (std::size_t i = 0; i < records.size(); ++i) {
      out += "  trace line " + std::to_string(i + 1) + "\n";
      out += trace_line_explanation(records[i], traced[i], request_.raw);
    }
    return out + untraced;
  }

  // The ledger statement's rows as the run read them, with their dates;
  // nothing when the run sent no statement or it was rejected.
  std::optional<std::vector<LedgerRow>> ledger_read(const LoanInput& loan, ExplainedConnection& view) {
    const LookupRecorder& read = view.recorded();
    if (!read.ledger_sql() || read.ledger_rejected()) return std::nullopt;
    std::optional<std::vector<LedgerRow>> rows = view.ledger_rows(*read.ledger_sql());
    if (!rows || !same_ledger(*rows, read.ledger_read()))
      throw StoreError(loan_name(loan) + ": the ledger changed while the loan was read; run explain again");
    return rows;
  }

  // The loan and what its run read as a case file, checked: `tarvos case`
  // must give it the rows it gave here.
  std::string case_of(const LoanInput& loan, const LoanOutcome& outcome, ExplainedConnection& view) {
    const LookupRecorder& read = view.recorded();
    LoanCase c{loan.msp,        loan.cmp,        period_,         payroll_type_,
               read.settings(), read.switches(), read.balances(), std::vector<LedgerRow>{}};
    if (read.ledger_sql()) c.ledger = ledger_read(loan, view);
    const std::string json = loan_case_json(c);
    if (!same_rows(case_runner_.run(parse_case(json)).rows, outcome.rows))
      throw StoreError(loan_name(loan) + ": its case file would not give the rows its liquidation gives");
    return json;
  }

  // Compares the three fields by position, amounts bit for bit; the same rows in another order
  // count as a change.
  static bool same_ledger(const std::vector<LedgerRow>& rows, const std::vector<LedgerRow>& read) {
    if (rows.size() != read.size()) return false;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (!same_bits(rows[i].Valor, read[i].Valor) || !same_bits(rows[i].Vlr_Desc, read[i].Vlr_Desc) ||
          rows[i].Ref != read[i].Ref)
        return false;
    return true;
  }

  // Not a copy: the request must outlive the run.
  const ExplainRequest& request_;
  CPRRecord period_;
  TNMRecord payroll_type_;
  CaseRunner case_runner_;
};

}  // namespace

// Store and case errors become a message and status 1; other exceptions pass on to the caller.
int run_explain(const ExplainRequest& request) {
  try {
    return ExplainRun(request).run();
  } catch (const StoreError& e) {
    std::fprintf(stderr, "tarvos: %s\n", e.what());
    return 1;
  } catch (const CaseError& e) {
    std::fprintf(stderr, "tarvos: the case file made of the loan is refused: %s\n", e.what());
    return 1;
  }
}

}  // namespace host
