#include "host/report/period_figures.h"

#include "host/report/largest_changes.h"

namespace host {

namespace {

// The first pass: totals per concept and each loan's deduction (the rows
// come loan by loan).
void add_results(ResultCursor& rows, PeriodFigures& figures) {
  std::vector<double> deductions;
  ResultLine line, loan;
  bool in_loan = false;
  while (rows.next(line)) {
    ConceptTotal& concept_total = figures.concepts[line.concept_code];
    ++concept_total.rows;
    concept_total.total += line.amount;
    ++figures.all.rows;
    figures.all.total += line.amount;
    if (in_loan && line.employee == loan.employee && line.loan == loan.loan) {
      deductions.back() += line.amount;
      continue;
    }
    loan = line;
    in_loan = true;
    deductions.push_back(line.amount);
  }
  figures.loans_in_results = static_cast<std::int64_t>(deductions.size());
  figures.spread = spread_of(std::move(deductions), spread_buckets);
}

}  // namespace

PeriodFigures gather_period_figures(ResultReader& reader, const std::string& period_id,
                                    const std::string& payroll_type) {
  PeriodFigures figures;
  figures.period_id = period_id;
  figures.payroll_type = payroll_type;
  figures.days = reader.period(period_id);
  reader.require_payroll_type(payroll_type);
  add_results(*reader.results(period_id, payroll_type), figures);
  figures.loans = reader.loan_counts(period_id, payroll_type);

  figures.previous_period = reader.previous_period(period_id, payroll_type);
  if (figures.previous_period) {
    LargestChanges largest(largest_changes_kept);
    const auto before = reader.results(*figures.previous_period, payroll_type);
    const auto now = reader.results(period_id, payroll_type);
    compare_periods(*before, *now, [&](const DeductionChange& change) {
      figures.changes.add(change);
      largest.add(change);
    });
    figures.largest_changes = largest.largest();
  }
  figures.runs = reader.latest_runs(period_id, payroll_type, latest_runs_kept);
  return figures;
}

}  // namespace host
