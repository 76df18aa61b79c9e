#include "host/run_records/runs_listing.h"

#include <locale.h>
#include <wchar.h>

#include <algorithm>
#include <array>
#include <cwchar>

#include "host/output/amount_text.h"
#include "host/run_records/stored_totals.h"
#include "outside/runtime/quoted_text.h"

namespace host {

namespace {

constexpr std::size_t columns = 13;
using Line = std::array<std::string, columns>;

const Line header = {"RUN_AT (UTC)", "USER",    "PERIOD",  "TYPE",   "SCOPE",   "LOANS", "WITH ROWS",
                     "ROWS",         "THREADS", "VERSION", "MODULE", "SKIPPED", "TOTALS"};

std::string scope_of(const RunRecord& r) {
  std::string scope;
  if (r.employee) scope = "employee " + *r.employee;
  if (r.shard) scope += (scope.empty() ? "shard " : ", shard ") + *r.shard;
  return scope.empty() ? "all" : scope;
}

// The totals as TARVOS_RUNS holds them, {"K01":1500,"I01":99.5}, as
// "K01 1,500.00; I01 99.50": each concept's code as a person reads it (a
// stored \xNN is shown as it is, as a message shows that byte), each amount
// to the cent (null as "no amount"), in their order, keys that repeat in an
// old record included.  Text that is not such an object is shown as it is.
std::string totals_shown(const std::string& json_text) {
  const std::optional<std::vector<StoredTotal>> totals = stored_totals(json_text);
  if (!totals) return outside::readable_text(json_text);
  std::string text;
  for (const StoredTotal& t : *totals)
    text += (text.empty() ? "" : "; ") + outside::readable_text(t.code) + " " +
            (t.total ? amount_for_people(*t.total) : "no amount");
  return text;
}

// The columns a terminal gives `text` (UTF-8, as readable_text makes it): a
// wide East Asian character two, a combining mark none.  Read in a UTF-8
// locale of this thread alone, so that nothing else changes how it reads or
// writes numbers.
std::size_t display_width(const std::string& text) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr)) return text.size();
  const locale_t before = uselocale(utf8);
  std::size_t width = 0;
  std::mbstate_t state{};
  for (std::size_t at = 0; at < text.size();) {
    wchar_t c = 0;
    const std::size_t read = std::mbrtowc(&c, text.data() + at, text.size() - at, &state);
    if (read == 0 || read > text.size() - at) {  // a NUL, or a byte that is not UTF-8: one column
      state = {};
      ++width;
      ++at;
      continue;
    }
    const int columns = wcwidth(c);
    width += columns < 0 ? 1 : static_cast<std::size_t>(columns);
    at += read;
  }
  uselocale(before);
  return width;
}

std::string known(const std::optional<std::string>& text) { return text ? outside::readable_text(*text) : "?"; }

Line line_of(const RunRecord& r) {
  using outside::readable_text;
  return {readable_text(r.run_at),
          readable_text(r.os_user),
          readable_text(r.period_id),
          readable_text(r.payroll_type_id),
          readable_text(scope_of(r)),
          std::to_string(r.loans),
          std::to_string(r.loans_with_rows),
          std::to_string(r.rows_written),
          std::to_string(r.threads),
          readable_text(r.version),
          readable_text(module_shown(r, "?")),
          r.loans_skipped ? std::to_string(*r.loans_skipped) : "?",
          totals_shown(r.totals)};
}

// One run's block of `runs --detail`.
std::string detail_of(const RunRecord& r) {
  using outside::readable_text;
  std::string out = "run " + known(r.run_id) + "\n";
  const auto field = [&out](const char* name, const std::string& value) {
    out += std::string("  ") + name + ": " + value + "\n";
  };
  field("run at (UTC)", readable_text(r.run_at));
  field("user", readable_text(r.os_user));
  field("period", readable_text(r.period_id));
  field("payroll type", readable_text(r.payroll_type_id));
  field("scope", readable_text(scope_of(r)));
  field("loans", std::to_string(r.loans) + " read, " + std::to_string(r.loans_with_rows) + " with rows, " +
                     (r.loans_skipped ? std::to_string(*r.loans_skipped) : "?") + " skipped");
  field("rows", std::to_string(r.rows_written));
  field("threads", std::to_string(r.threads));
  field("version", readable_text(r.version));
  field("module path", known(r.module_path));
  field("module file", known(r.module_file));
  field("module release",
        r.module_release && r.module_release->empty() ? "none in the file's name" : known(r.module_release));
  field("module SHA-256",
        r.module_sha256 && r.module_sha256->empty() ? "its bytes could not be read" : known(r.module_sha256));
  field("totals", totals_shown(r.totals));
  for (const SkippedLoan& loan : r.skipped)
    out += "  skipped: employee " + outside::quoted_text(loan.employee) + " loan " + outside::quoted_text(loan.loan) +
           ": " + readable_text(loan.reason) + "\n";
  return out;
}

}  // namespace

std::string runs_listing(const std::vector<RunRecord>& runs) {
  std::vector<Line> lines{header};
  for (const RunRecord& r : runs) lines.push_back(line_of(r));
  std::vector<std::array<std::size_t, columns>> widths;
  std::array<std::size_t, columns> width{};
  for (const Line& line : lines) {
    std::array<std::size_t, columns>& of_line = widths.emplace_back();
    for (std::size_t c = 0; c < columns; ++c) width[c] = std::max(width[c], of_line[c] = display_width(line[c]));
  }

  std::string out;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const Line& line = lines[l];
    std::string text;
    for (std::size_t c = 0; c < columns; ++c) {
      text += line[c];
      if (c + 1 < columns) text.append(width[c] - widths[l][c] + 2, ' ');
    }
    out += text + "\n";
  }
  return out;
}

std::string runs_detail(const std::vector<RunRecord>& runs) {
  std::string out;
  for (const RunRecord& r : runs) out += (out.empty() ? "" : "\n") + detail_of(r);
  return out;
}

}  // namespace host
