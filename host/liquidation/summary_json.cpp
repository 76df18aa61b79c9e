/*
 * Turns a run's summary and scope into its JSON output. The concepts and notes arrays are built
 * first, then placed in one object beside the run's figures. Text and real amounts pass through
 * the JSON helpers, while counts and flags go in as they are.
 */
#include "host/liquidation/summary_json.h"

#include "host/module_loader/module_loader.h"
#include "host/output/json_values.h"

namespace host {

std::string summary_json(const SummaryOfRun& run) {
  const LiquidationSummary& s = run.summary;
  // ordered_json keeps members in the order written here, where plain json would sort them by key.
  // Starting from array() makes a run without concepts give [] rather than null.
  nlohmann::ordered_json concepts = nlohmann::ordered_json::array();
  for (const auto& [code, total] : s.concepts())
    concepts.push_back(nlohmann::ordered_json{
        {"concept_code", json_text(code)}, {"rows", total.rows}, {"total", json_amount(total.total)}});
  nlohmann::ordered_json notes = nlohmann::ordered_json::array();
  for (const std::string& note : s.notes()) notes.push_back(json_text(note));
  // name() may be called only when the filter has a shard.
  const std::optional<std::string> shard =
      run.scope.filter.shard ? std::optional(run.scope.filter.shard->name()) : std::nullopt;
  // Every key is present in each run, even when its optional is empty. The module path is the one
  // value asked of the loader rather than taken from `run`.
  return json_line({{"dry_run", run.dry_run},
                    {"period", json_text(run.scope.period_id)},
                    {"payroll_type", json_text(run.scope.payroll_type_id)},
                    {"employee", json_text_or_null(run.scope.filter.employee)},
                    {"shard", json_text_or_null(shard)},
                    {"loans_read", s.loans_read()},
                    {"loans_with_rows", s.loans_with_rows()},
                    {"loans_skipped", s.loans_skipped()},
                    {"rows", s.rows()},
                    {"seconds", json_amount(run.seconds)},
                    {"threads", run.threads},
                    {"module_path", json_text(deduction_module_path())},
                    {"run_id", json_text_or_null(run.run_id)},
                    {"trace_file", json_text_or_null(run.trace_file)},
                    {"statement_path",
                     {{"loans_computed", s.computed_by_workers()},
                      {"ledger", s.ledger_by_statement()},
                      {"balances", s.balances_by_statement()}}},
                    {"notes", notes},
                    {"concepts", concepts}});
}

}  // namespace host
