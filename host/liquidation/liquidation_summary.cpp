/*
 * Gathers the figures of a run as it goes and prints them at its end. The counting methods only
 * add to plain members, without a lock, so calls on one summary must not overlap. Printing changes
 * nothing and leaves out the lines that have nothing to tell: skipped loans, workers, notes and
 * the concept table.
 */
#include "host/liquidation/liquidation_summary.h"

#include "host/module_loader/module_loader.h"
#include "host/output/amount_text.h"
#include "host/output/counted_noun.h"
#include "outside/runtime/quoted_text.h"

namespace host {

// A loan that gave no rows still counts towards the speed, but not among the loans with rows.
void LiquidationSummary::loan_computed(std::size_t rows) {
  ++loans_computed_;
  if (rows > 0) ++loans_with_rows_;
}

void LiquidationSummary::row(std::string_view concept_code, double amount) {
  ++rows_;
  // The map compares codes without converting them, so a string is built only for the first row of
  // a concept.
  auto it = concepts_.find(concept_code);
  if (it == concepts_.end()) it = concepts_.emplace(std::string(concept_code), ConceptTotal{}).first;
  ++it->second.rows;
  it->second.total += amount;
}

void LiquidationSummary::print(std::FILE* out, const std::string& scope, double seconds, bool dry_run,
                               bool verbose) const {
  std::fprintf(out, "%s %s: %s read, %s with rows, %s %s", dry_run ? "dry run of" : "liquidated", scope.c_str(),
               counted(loans_read_, "loan").c_str(), counted(loans_with_rows_, "loan").c_str(),
               counted(rows_, "row").c_str(), dry_run ? "computed" : "written");
  if (loans_skipped_ > 0) std::fprintf(out, ", %s skipped", counted(loans_skipped_, "loan").c_str());
  // The speed counts computed loans, not those read, so skipped loans do not raise it; a run of
  // zero seconds shows 0 rather than dividing by zero.
  std::fprintf(out, "\n  %.3f s, %.0f loans per second\n", seconds,
               seconds > 0 ? static_cast<double>(loans_computed_) / seconds : 0.0);
  if (!workers_.empty()) std::fprintf(out, "  %s\n", workers_.c_str());
  std::fprintf(out, "  module %s\n", deduction_module_path().c_str());
  if (verbose) {
    // The statement path: each of these loans cost the database a query of
    // its own, where the others came in batches read ahead.
    const bool batched = ledger_by_statement_ < computed_by_workers_ || balances_by_statement_ < computed_by_workers_;
    // The ending about batches appears when either count is below the computed loans: with 100
    // computed, 100 ledgers and 40 balances asked one by one, the other 60 balances came in
    // batches.
    std::fprintf(out, "  ledger of %s and balances of %s asked of the database one by one, of %s computed%s\n",
                 counted(ledger_by_statement_, "loan").c_str(), counted(balances_by_statement_, "loan").c_str(),
                 std::to_string(computed_by_workers_).c_str(), batched ? "; the rest read in batches" : "");
  }
  for (const std::string& line : notes_) std::fprintf(out, "  %s\n", line.c_str());
  if (dry_run) std::fprintf(out, "  a dry run: nothing was written, every table keeps its rows\n");
  if (concepts_.empty()) return;
  std::fprintf(out, "  %-8s %10s %22s\n", "concept", "rows", "total");
  for (const auto& [code, total] : concepts_)
    std::fprintf(out, "  %-8s %10lld %22s\n", outside::readable_text(code).c_str(), static_cast<long long>(total.rows),
                 amount_for_people(total.total).c_str());
}

}  // namespace host
