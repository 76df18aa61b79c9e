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

// A code as the module's look-ups compare it: trailing blanks off, ASCII
// letters upper-cased.
std::string folded(std::string_view code) {
  while (!code.empty() && code.back() == ' ') code.remove_suffix(1);
  std::string out(code);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The roles CMP gives the codes of the period's and the previous period's
// concepts.  CMP is read last: on PostgreSQL a failed read ends what the
// transaction can read.
void add_concept_roles(ResultReader& reader, PeriodFigures& figures) {
  std::map<std::string, std::vector<std::string>> codes;  // folded -> the codes as the rows hold them
  for (const auto& [code, total] : figures.concepts) codes[folded(code)].push_back(code);
  for (const auto& [code, change] : figures.changes.by_concept())
    if (!figures.concepts.contains(code)) codes[folded(code)].push_back(code);
  codes.erase("");
  const auto add = [&](const std::string& code, const std::string& concept_set, const char* role) {
    const auto found = codes.find(folded(code));
    if (found == codes.end()) return;
    for (const std::string& shown : found->second) {
      ConceptRoles& roles = figures.roles[shown];
      if (roles.kept.size() < concept_roles_kept)
        roles.kept.push_back({concept_set, role});
      else
        ++roles.more;
    }
  };
  try {
    reader.for_each_concept_set([&](const ConceptSetCodes& set) {
      add(set.capital, set.id, "capital");
      add(set.interest, set.id, "interest");
      add(set.additional, set.id, "additional charge");
    });
  } catch (const StoreError& e) {
    figures.roles.clear();
    figures.roles_unread = e.what();
  }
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
  add_concept_roles(reader, figures);
  return figures;
}

}  // namespace host
