#include "host/run_records/runs_json.h"

#include "host/output/json_values.h"
#include "host/run_records/stored_totals.h"

namespace host {

namespace {

nlohmann::ordered_json count(const std::optional<std::int64_t>& n) {
  return n ? nlohmann::ordered_json(*n) : nlohmann::ordered_json();
}

// TOTALS as a list in its order, [{"concept_code":"K01","total":1500.0}];
// null when the stored text is not an object of amounts (totals_as_stored
// keeps it either way).
nlohmann::ordered_json totals_of(const std::string& stored) {
  const std::optional<std::vector<StoredTotal>> totals = stored_totals(stored);
  if (!totals) return nullptr;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const StoredTotal& t : *totals)
    list.push_back(nlohmann::ordered_json{{"concept_code", json_text(t.code)}, {"total", json_amount(t.total)}});
  return list;
}

nlohmann::ordered_json run_of(const RunRecord& r) {
  nlohmann::ordered_json skipped = nlohmann::ordered_json::array();
  for (const SkippedLoan& loan : r.skipped)
    skipped.push_back(nlohmann::ordered_json{
        {"employee", json_text(loan.employee)}, {"loan", json_text(loan.loan)}, {"reason", json_text(loan.reason)}});
  return {{"run_id", json_text_or_null(r.run_id)},
          {"run_at", json_text(r.run_at)},
          {"os_user", json_text(r.os_user)},
          {"period", json_text(r.period_id)},
          {"payroll_type", json_text(r.payroll_type_id)},
          {"employee", json_text_or_null(r.employee)},
          {"shard", json_text_or_null(r.shard)},
          {"loans", r.loans},
          {"loans_with_rows", r.loans_with_rows},
          {"rows_written", r.rows_written},
          {"threads", r.threads},
          {"loans_skipped", count(r.loans_skipped)},
          {"version", json_text(r.version)},
          {"module",
           {{"path", json_text_or_null(r.module_path)},
            {"file", json_text_or_null(r.module_file)},
            {"release", json_text_or_null(r.module_release)},
            {"sha256", json_text_or_null(r.module_sha256)}}},
          {"totals", totals_of(r.totals)},
          {"totals_as_stored", json_text(r.totals)},
          {"skipped", skipped}};
}

}  // namespace

std::string runs_json(const std::vector<RunRecord>& runs) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const RunRecord& r : runs) list.push_back(run_of(r));
  return json_line({{"runs", list}});
}

}  // namespace host
