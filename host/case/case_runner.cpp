#include "host/case/case_runner.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

#include "host/module_loader/module_loader.h"
#include "outside/dictionary.h"
#include "outside/loan_call.h"
#include "outside/runtime/day_numbers.h"
#include "outside/thread_binding.h"

namespace host {

namespace {

// A case has no one to ask: every message goes on, and both the messages and
// the clipboard are reported with the result.
class RecordingUserInterface final : public outside::UserInterface {
 public:
  explicit RecordingUserInterface(CaseResult& result) : result_(result) {}
  bool message_goes_on(std::string_view text) override {
    result_.messages.emplace_back(text);
    return true;
  }
  void put_on_clipboard(std::string_view text) override { result_.clipboard = std::string(text); }

 private:
  CaseResult& result_;
};

// Text as a JSON string.  Text of printable ASCII with no quote or backslash
// (nearly every trace line) stands as it is; any other text goes through the
// JSON library, which escapes it and replaces a split UTF-8 sequence (trace
// lines are cut at a byte count).
void append_json_text(std::string& out, std::string_view s) {
  const bool plain =
      std::all_of(s.begin(), s.end(), [](char ch) { return ch >= ' ' && ch <= '~' && ch != '"' && ch != '\\'; });
  if (plain) {
    out += '"';
    out += s;
    out += '"';
  } else {
    out += nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
}

void append_json_date(std::string& out, DateField field) {
  const std::int64_t day = runtime::day_number(field);
  if (day <= 0)
    out += "null";
  else
    append_json_text(out, runtime::iso_date(day));
}

// An amount as a JSON number that reads back as the same double, in the
// digits the JSON library writes for it (its shortest form); an infinite
// amount as 1e999, which JSON readers take for infinity, and NaN as null, as
// the library writes it.
void append_json_amount(std::string& out, double v) {
  if (std::isinf(v)) {
    out += v > 0 ? "1e999" : "-1e999";
  } else if (std::isnan(v)) {
    out += "null";
  } else {
    char digits[64];
    out.append(digits, nlohmann::detail::to_chars(digits, digits + sizeof digits, v));
  }
}

void append_list(std::string& out, const std::vector<std::string>& texts) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += ", ";
    append_json_text(out, texts[i]);
  }
}

}  // namespace

CaseRunner::CaseRunner() : with_ledger_(true), procedure_(load_deduction_module()) {}

CaseWorld& CaseRunner::world_for(const LoanCase& c) {
  if (c.ledger) return with_ledger_;
  if (!without_ledger_) without_ledger_ = std::make_unique<CaseWorld>(false);
  return *without_ledger_;
}

CaseResult CaseRunner::run(const LoanCase& c) {
  CaseWorld& world = world_for(c);
  world.load(c);
  // The module's look-ups of settings and switches are answered from a
  // snapshot of the world's tables, read as the liquidation reads its own.
  world.engine().use_snapshot(world.snapshot());

  CaseResult result;
  RecordingUserInterface ui(result);
  outside::TraceFile trace;
  trace.open = true;

  const std::string fault = outside::run_loan(procedure_, {c.msp, c.cmp, c.cpr, c.tnm}, {&world.engine(), &trace, &ui},
                                              outside::ModuleThrows::rethrown);

  outside::take_queue(result.rows);
  if (!fault.empty()) throw std::runtime_error(fault);

  std::string_view lines = trace.lines;
  result.trace.reserve(static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')));
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    result.trace.emplace_back(lines.substr(0, end));
    lines.remove_prefix(end + 1);
  }
  const MSPRecord& msp = dictionary::MSP();
  result.F_Ult_Dscto = msp.F_Ult_Dscto;
  result.F_Ult_Int = msp.F_Ult_Int;
  result.Per_I = msp.Per_I;
  return result;
}

void append_result_json(std::string& out, const CaseResult& r) {
  out += "{\"rows\": [";
  for (std::size_t i = 0; i < r.rows.size(); ++i) {
    out += i ? ", {\"Cpto\": " : "{\"Cpto\": ";
    append_json_text(out, r.rows[i].Cpto.view());
    out += ", \"Valor\": ";
    append_json_amount(out, r.rows[i].Valor);
    out += '}';
  }
  out += "], \"trace\": [";
  append_list(out, r.trace);
  out += "], \"msp\": {\"F_Ult_Dscto\": ";
  append_json_date(out, r.F_Ult_Dscto);
  out += ", \"F_Ult_Int\": ";
  append_json_date(out, r.F_Ult_Int);
  out += ", \"Per_I\": ";
  char digits[16];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, r.Per_I).ptr);
  out += "}, \"messages\": [";
  append_list(out, r.messages);
  out += "], \"clipboard\": ";
  if (r.clipboard)
    append_json_text(out, *r.clipboard);
  else
    out += "null";
  out += '}';
}

std::string result_json(const CaseResult& r) {
  std::string out;
  append_result_json(out, r);
  return out;
}

}  // namespace host
