/*
 * Lays out the page of one period from figures already gathered; it reads no database. The section
 * functions share nothing but the HtmlPage they append to, so the order of their calls in
 * report_page is the order on the page. Small helpers turn values into cells and clip long texts,
 * while escaping is left to HtmlPage. Each list that could grow with the payroll is cut at a fixed
 * length, and what was left out is counted or summed.
 */
#include "host/report/report_page.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "host/diff/period_comparison.h"
#include "host/output/amount_text.h"
#include "host/report/html_page.h"
#include "host/report/html_text.h"
#include "host/store/field_checks.h"

namespace host {

namespace {

// The limits keep the page's size from following the payroll's. Those on text count bytes, not
// characters, so a text in accented letters is cut after fewer of them.
constexpr std::size_t concepts_shown = 100;
constexpr std::size_t text_bytes_shown = 80;
constexpr std::size_t run_totals_shown = 6;
constexpr std::size_t skipped_loans_shown = 100;
constexpr std::size_t reason_bytes_shown = 400;

// Cuts at text_bytes_shown. Cells that need more room, such as reasons, role lists and run totals,
// build their HtmlCell directly.
HtmlCell text(std::string_view value) { return {clipped(value, text_bytes_shown), false}; }
HtmlCell number(std::string value) { return {std::move(value), true}; }
HtmlCell count(std::int64_t value) { return number(std::to_string(value)); }
HtmlCell money(double amount) { return number(amount_for_people(amount)); }
HtmlCell optional_money(const std::optional<double>& amount) { return number(amount_for_people(amount)); }

// Clipped before it is quoted, so that a long code still gets its closing quote.
std::string shown_code(std::string_view value) { return quoted_text(clipped(value, text_bytes_shown)); }

// A concept's code as the rows hold it.
HtmlCell concept_cell(std::string_view code) { return code.empty() ? text("(no concept code)") : text(code); }

// The concept sets of CMP that name a concept and as what: "K1 capital; K2
// interest; 3 more".
HtmlCell roles_cell(const PeriodFigures& f, const std::string& code) {
  const auto found = f.roles.find(code);
  // When CMP could not be read the roles are empty for each concept, and roles_unread is what
  // tells that apart from a concept no set names.
  if (found == f.roles.end()) return text(f.roles_unread.empty() ? "in no concept set" : "unknown");
  std::string out;
  for (const ConceptRole& r : found->second.kept)
    out += (out.empty() ? "" : "; ") + clipped(r.concept_set, text_bytes_shown) + " " + r.role;
  if (found->second.more > 0) out += "; " + std::to_string(found->second.more) + " more";
  // Not passed through text(), which would cut the joined list. Its length is bounded already, by
  // concept_roles_kept and by clipping each set's ID.
  return {out, false};
}

// The period's totals per concept, and beside them those of the previous
// period, a concept of either period a line.
void concept_totals(HtmlPage& page, const PeriodFigures& f) {
  page.heading("Totals per concept");
  if (!f.roles_unread.empty())
    page.paragraph("The concept sets could not be read: " + clipped(f.roles_unread, reason_bytes_shown));
  const auto& before = f.changes.by_concept();
  std::map<std::string, ConceptTotal> now = f.concepts;
  // try_emplace leaves the totals already there alone and adds zeros for a concept of the previous
  // period alone. If A has 50 now and B had 30 before, B gets a line with 0 deductions, total 0
  // and previous total 30.
  for (const auto& [code, change] : before) now.try_emplace(code);
  const auto previous_total = [&](const std::string& code) {
    const auto found = before.find(code);
    return money(found == before.end() ? 0 : found->second.from_total);
  };
  std::vector<std::vector<HtmlCell>> rows;
  ConceptTotal others;
  double others_before = 0;
  std::size_t other_concepts = 0;
  for (const auto& [code, total] : now) {
    // The lines kept are the first in code order, not the largest. With 250 concepts, 100 get
    // their own line and the other 150 are summed into one.
    if (rows.size() < concepts_shown) {
      rows.push_back({concept_cell(code), roles_cell(f, code), count(total.rows), money(total.total)});
      // The previous period's column is added under this same condition to each kind of row and to
      // the header, so that all have the same number of cells.
      if (f.previous_period) rows.back().push_back(previous_total(code));
      continue;
    }
    ++other_concepts;
    others.rows += total.rows;
    others.total += total.total;
    if (const auto found = before.find(code); found != before.end()) others_before += found->second.from_total;
  }
  if (other_concepts > 0) {
    rows.push_back(
        {text(std::to_string(other_concepts) + " more concepts"), text(""), count(others.rows), money(others.total)});
    if (f.previous_period) rows.back().push_back(money(others_before));
  }
  // Taken from the figures' own totals rather than added up from the lines above, so it does not
  // depend on where the list was cut.
  rows.push_back({text("all concepts"), text(""), count(f.all.rows), money(f.all.total)});
  if (f.previous_period) rows.back().push_back(money(f.changes.all().from_total));
  std::vector<std::string> header{"concept", "concept sets", "deductions", "total"};
  if (f.previous_period) header.push_back("total of " + shown_code(*f.previous_period));
  page.table("concept-totals", header, rows);
}

void loan_counts(HtmlPage& page, const PeriodFigures& f) {
  page.heading("Loans");
  // The last count may exceed the second, as it includes loans that have rows but are no longer in
  // MSP. With 100 loans, 90 of them with rows and 92 loans in the results, 10 are without
  // deductions and 2 have left the payroll.
  page.table("loan-counts", {"loans", "count"},
             {{text("loans of the payroll"), count(f.loans.loans)},
              {text("of them with deductions in this period"), count(f.loans.with_rows)},
              {text("of them without deductions"), count(f.loans.loans - f.loans.with_rows)},
              {text("loans with deductions, also those no longer in the payroll"), count(f.loans_in_results)}});
}

void spread(HtmlPage& page, const PeriodFigures& f) {
  page.heading("Spread of the deductions");
  // Without buckets there is no smallest, median or largest to tell, and the zeros the fields
  // start with would read as real amounts.
  if (f.spread.loans_per_bucket.empty()) {
    page.paragraph("No loan has deductions in this period.");
    return;
  }
  page.paragraph("A loan's deduction is what it deducts in the period, all its concepts together: the smallest " +
                 amount_for_people(f.spread.smallest) + ", the median " + amount_for_people(f.spread.median) +
                 ", the largest " + amount_for_people(f.spread.largest) + ".");
  // The chart goes in as markup, unescaped by the page, so spread_chart must escape its own texts.
  page.drawing(spread_chart(f.spread));
}

void changes(HtmlPage& page, const PeriodFigures& f) {
  if (!f.previous_period) {
    page.heading("Changes against the previous period");
    page.paragraph("No earlier period of payroll type " + shown_code(f.payroll_type) +
                   " has deductions: there is nothing to compare with.");
    return;
  }
  page.heading("Largest changes against period " + shown_code(*f.previous_period));
  const ConceptChange all = f.changes.all();
  // These counts cover the whole comparison, while the table below holds just the few changes
  // gathered as the largest.
  page.paragraph(std::to_string(all.appeared) + " deductions appeared, " + std::to_string(all.disappeared) +
                 " disappeared and " + std::to_string(all.changed) + " changed; the period's total went from " +
                 amount_for_people(all.from_total) + " to " + amount_for_people(all.to_total) + ".");
  std::vector<std::vector<HtmlCell>> rows;
  // The list comes sorted, the largest first, and is written as it stands. Before and now are
  // passed on as optional, so that a missing amount is not turned into 0 here.
  for (const DeductionChange& c : f.largest_changes)
    rows.push_back({text(change_name(c)), text(c.employee), text(c.loan), concept_cell(c.concept_code),
                    optional_money(c.from), optional_money(c.to), money(c.difference())});
  page.table("largest-changes", {"change", "employee", "loan", "concept", "before", "now", "difference"}, rows);
}

// The loans the runs shown skipped, with the reasons their records give.
void skipped_loans(HtmlPage& page, const std::vector<RunRecord>& runs) {
  std::vector<std::vector<HtmlCell>> rows;
  std::size_t more = 0;
  for (const RunRecord& r : runs)
    for (const SkippedLoan& loan : r.skipped) {
      // Counting goes on past the limit so that the sentence above the table can give the exact
      // rest: of 130 skipped loans, the first 100 and 30 more. A loan skipped by two runs counts
      // twice.
      if (rows.size() == skipped_loans_shown) {
        ++more;
        continue;
      }
      rows.push_back({text(r.run_at), text(loan.employee), text(loan.loan),
                      HtmlCell{clipped(loan.reason, reason_bytes_shown), false}});
    }
  // Checked before the heading is written, so that runs which skipped nothing leave no empty
  // section.
  if (rows.empty()) return;
  page.heading("Loans the runs skipped");
  if (more > 0) page.paragraph("The first " + std::to_string(rows.size()) + "; " + std::to_string(more) + " more.");
  page.table("skipped-loans", {"run at (UTC)", "employee", "loan", "why"}, rows);
}

// A run's totals (JSON: concept -> total) as "K01 1,200.00; I01 35.50; ...",
// each code clipped and each amount whole; text that is not such an object
// is shown as it is, clipped.
std::string run_totals(const std::string& json_text) {
  // With exceptions turned off, text that is not JSON gives a discarded value. That is no object
  // either, so the next line handles both cases.
  const nlohmann::json totals = nlohmann::json::parse(json_text, nullptr, false);
  if (!totals.is_object()) return clipped(json_text, text_bytes_shown);
  std::string out;
  std::size_t shown = 0;
  for (const auto& [code, total] : totals.items()) {
    // Tested before the next total is written, so exactly six totals end without a remark, and
    // eight end in "2 more".
    if (shown == run_totals_shown) {
      out += "; " + std::to_string(totals.size() - shown) + " more";
      break;
    }
    out += (shown++ ? "; " : "") + clipped(code, text_bytes_shown) + " " +
           (total.is_number() ? amount_for_people(total.get<double>()) : clipped(total.dump(), text_bytes_shown));
  }
  return out;
}

void runs(HtmlPage& page, const PeriodFigures& f) {
  page.heading("Latest runs");
  // No list at all means that the run record table is missing; an empty list means that it holds
  // no run of this period and payroll type. Each gets its own sentence.
  if (!f.runs) {
    page.paragraph("No run was recorded: the database has no run record table.");
    return;
  }
  if (f.runs->empty()) {
    page.paragraph("No run of this period and payroll type was recorded.");
    return;
  }
  std::vector<std::vector<HtmlCell>> rows;
  for (const RunRecord& r : *f.runs) {
    std::string scope = "every loan";
    if (r.employee) scope = "employee " + shown_code(*r.employee);
    // Employee and shard can both narrow a run. Employee 7 with shard 2/4 reads: employee "7",
    // shard 2/4. With the shard alone, the first scope is replaced.
    if (r.shard) scope = (r.employee ? scope + ", shard " : "shard ") + clipped(*r.shard, text_bytes_shown);
    rows.push_back({text(r.run_at), text(r.os_user), text(scope), count(r.loans), count(r.loans_with_rows),
                    count(r.rows_written), count(r.threads), HtmlCell{run_totals(r.totals), false}, text(r.version),
                    text(module_shown(r, "unknown")), r.loans_skipped ? count(*r.loans_skipped) : number("unknown")});
  }
  page.table("latest-runs",
             {"run at (UTC)", "user", "scope", "loans read", "with deductions", "deductions written", "threads",
              "totals", "version", "module", "loans skipped"},
             rows);
  // Reached only when runs were recorded, so the list can be dereferenced.
  skipped_loans(page, *f.runs);
}

// The releases of the command and of the module that computed the runs
// shown, each pair once, the latest first.
std::string computed_by(const PeriodFigures& f) {
  if (!f.runs) return "unknown: the database has no run record table";
  if (f.runs->empty()) return "unknown: no run of this period and payroll type was recorded";
  std::vector<std::string> pairs;
  for (const RunRecord& r : *f.runs) {
    std::string pair = "tarvos " + clipped(r.version, text_bytes_shown) + " with the module " +
                       clipped(module_shown(r, "of an unrecorded release"), text_bytes_shown);
    // Keeps the order of the runs and drops repeats: releases A, A, B, A give "A; B". A linear
    // search will do, as the list of runs is short.
    if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) pairs.push_back(std::move(pair));
  }
  std::string out;
  for (const std::string& pair : pairs) out += (out.empty() ? "" : "; ") + pair;
  return out;
}

}  // namespace

std::string report_page(const PeriodFigures& f, const PageOrigin& origin) {
  HtmlPage page("Loan deductions of period " + shown_code(f.period_id) + ", payroll type " +
                shown_code(f.payroll_type));
  // The database's name may be a long path, so it gets the wider limit.
  page.facts("page-origin", {{"database", clipped(origin.database, reason_bytes_shown)},
                             {"made", page_time_text(origin.made_at)},
                             {"made by", "tarvos " + origin.command_release},
                             {"rows computed by", computed_by(f)}});
  // A period may lack either date, and an empty one would leave a gap in the sentence.
  page.paragraph("The period runs from " + (f.days.first_day.empty() ? "no date" : clipped(f.days.first_day, 32)) +
                 " to " + (f.days.last_day.empty() ? "no date" : clipped(f.days.last_day, 32)) +
                 "; the figures are the deductions the liquidations of the period recorded.");
  concept_totals(page, f);
  loan_counts(page, f);
  spread(page, f);
  changes(page, f);
  runs(page, f);
  // Must come last, since it closes the page.
  return page.finished();
}

}  // namespace host
