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

// The totals as TARVOS_RUNS holds them, {"K01":1500,"I01":99}: each
// concept's code as a person reads it (a stored \xNN is shown as it is, as a
// message shows that byte), each amount as it was written, in their order,
// keys that repeat in an old record included.  Text that is not such an
// object is shown as it is.
class TotalsText final : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::string text;

  bool start_object(std::size_t) override { return text.empty() ? (text = "{", true) : false; }
  bool key(string_t& code) override {
    text += (text.size() > 1 ? ",\"" : "\"") + outside::readable_text(code) + "\":";
    return true;
  }
  bool null() override { return amount("null"); }
  bool number_integer(number_integer_t value) override { return amount(std::to_string(value)); }
  bool number_unsigned(number_unsigned_t value) override { return amount(std::to_string(value)); }
  bool number_float(number_float_t, const string_t& written) override { return amount(written); }
  bool end_object() override { return (text += "}", true); }
  bool boolean(bool) override { return false; }
  bool string(string_t&) override { return false; }
  bool binary(binary_t&) override { return false; }
  bool start_array(std::size_t) override { return false; }
  bool end_array() override { return false; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool amount(const std::string& written) {
    if (text.empty()) return false;
    text += written;
    return true;
  }
};

std::string totals_shown(const std::string& json_text) {
  TotalsText totals;
  return nlohmann::json::sax_parse(json_text, &totals) ? totals.text : outside::readable_text(json_text);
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
