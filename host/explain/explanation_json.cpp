/*
 * Builds one JSON object per explained loan from views and references the caller keeps alive. Row
 * numbers are made here, while amounts and texts go through the shared JSON helpers; the ordered
 * JSON type keeps the keys in the order written.
 */
#include "host/explain/explanation_json.h"

#include "host/output/json_values.h"

namespace host {

namespace {

using Json = nlohmann::ordered_json;

// The items of a trace line; null for a line explain cannot cut into them.
Json items_of(const std::optional<std::vector<TraceItem>>& items) {
  if (!items) return nullptr;
  Json list = Json::array();
  // A label that takes no value gets null, which keeps it apart from a label whose value was left
  // empty.
  for (const TraceItem& item : *items)
    list.push_back(Json{{"label", json_text(item.label)},
                        {"value", item.entry->value == TraceValue::none ? Json() : json_text(item.value)},
                        {"meaning", json_text(item.entry->meaning)}});
  return list;
}

// The lines of untraced_steps(), each without the two blanks it begins with.
Json lines_of(std::string_view text) {
  Json lines = Json::array();
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.starts_with("  ")) line.remove_prefix(2);
    lines.push_back(json_text(line));
    // The last line may lack its newline: npos + 1 would wrap to 0, remove nothing and loop
    // forever. "  a\n  b\n" gives "a" and "b", with no empty third line.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

}  // namespace

std::string explanation_json(const ExplainedLoan& explained) {
  Json rows = Json::array();
  std::int32_t seq = 0;
  for (const TAB_NEntry& row : explained.outcome.rows)
    rows.push_back(
        Json{{"seq", ++seq}, {"concept_code", json_text(row.Cpto.view())}, {"amount", json_amount(row.Valor)}});
  Json messages = Json::array();
  for (const std::string& message : explained.outcome.messages) messages.push_back(json_text(message));
  Json trace = Json::array();
  // One index serves both lists, so `traced` must hold an entry, even an empty optional, for each
  // record.
  for (std::size_t i = 0; i < explained.trace_records.size(); ++i)
    trace.push_back(
        Json{{"as_written", json_text(explained.trace_records[i])}, {"items", items_of(explained.traced[i])}});
  return json_line({{"employee", json_text(explained.loan.employee)},
                    {"loan", json_text(explained.loan.loan)},
                    {"period", json_text(explained.scope.period_id)},
                    {"payroll_type", json_text(explained.scope.payroll_type_id)},
                    {"rows", rows},
                    {"ledger_messages", messages},
                    {"trace", trace},
                    {"untraced_steps", lines_of(explained.untraced)}});
}

}  // namespace host
