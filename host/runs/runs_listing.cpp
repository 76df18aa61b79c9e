#include "host/runs/runs_listing.h"

#include <algorithm>
#include <array>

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

Line line_of(const RunRecord& r) {
  return {r.run_at,
          r.os_user,
          r.period_id,
          r.payroll_type_id,
          scope_of(r),
          std::to_string(r.loans),
          std::to_string(r.loans_with_rows),
          std::to_string(r.rows_written),
          std::to_string(r.threads),
          r.version,
          r.totals};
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
