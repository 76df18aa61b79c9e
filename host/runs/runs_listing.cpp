#include "host/runs/runs_listing.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "outside/runtime/quoted_text.h"

namespace host {

namespace {

constexpr std::size_t columns = 11;
using Line = std::array<std::string, columns>;

const Line header = {"RUN_AT (UTC)", "USER", "PERIOD",  "TYPE",    "SCOPE", "LOANS",
                     "WITH ROWS",    "ROWS", "THREADS", "VERSION", "TOTALS"};

std::string scope_of(const RunRecord& r) {
  std::string scope;
  if (r.employee) scope = "employee " + *r.employee;
  if (r.shard) scope += (scope.empty() ? "shard " : ", shard ") + *r.shard;
  return scope.empty() ? "all" : scope;
}

// The totals as TARVOS_RUNS holds them, {"K01":1500,"I01":99}, with each
// concept's code as a person reads it (a stored \xNN is shown as it is, as a
// message shows that byte); text that is no JSON object as it is.
std::string totals_shown(const std::string& json_text) {
  const auto totals = nlohmann::ordered_json::parse(json_text, nullptr, false);
  if (!totals.is_object()) return outside::readable_text(json_text);
  std::string out = "{";
  for (const auto& [code, total] : totals.items())
    out += (out.size() > 1 ? ",\"" : "\"") + outside::readable_text(code) + "\":" + total.dump();
  return out + "}";
}

Line line_of(const RunRecord& r) {
  using outside::readable_text;
  return {readable_text(r.run_at),           readable_text(r.os_user),       readable_text(r.period_id),
          readable_text(r.payroll_type_id),  readable_text(scope_of(r)),     std::to_string(r.loans),
          std::to_string(r.loans_with_rows), std::to_string(r.rows_written), std::to_string(r.threads),
          readable_text(r.version),          totals_shown(r.totals)};
}

}  // namespace

std::string runs_listing(const std::vector<RunRecord>& runs) {
  std::vector<Line> lines{header};
  for (const RunRecord& r : runs) lines.push_back(line_of(r));
  std::array<std::size_t, columns> width{};
  for (const Line& line : lines)
    for (std::size_t c = 0; c < columns; ++c) width[c] = std::max(width[c], line[c].size());

  std::string out;
  for (const Line& line : lines) {
    std::string text;
    for (std::size_t c = 0; c < columns; ++c) {
      text += line[c];
      if (c + 1 < columns) text.append(width[c] - line[c].size() + 2, ' ');
    }
    out += text + "\n";
  }
  return out;
}

}  // namespace host
