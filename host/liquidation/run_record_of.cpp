#include "host/liquidation/run_record_of.h"

#include <openssl/rand.h>
#include <pwd.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "host/module_loader/loaded_module_file.h"
#include "outside/runtime/quoted_text.h"

namespace host {

namespace {

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// The name of the user the process runs as; its number when it has none.
std::string os_user() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return found->pw_name;
  return std::to_string(geteuid());
}

// A total that is not a finite number (an infinite amount among the rows)
// as null: JSON has no number for it, and readers refuse 1e999.
std::string json_amount(double amount) {
  if (!std::isfinite(amount)) return "null";
  // Below 2^53 every whole double is exactly its integer.
  if (std::isfinite(amount) && amount == std::trunc(amount) && std::fabs(amount) < 9007199254740992.0)
    return std::to_string(static_cast<long long>(amount));
  return nlohmann::json(amount).dump();
}

// 128 random bits in hex: a key no other run of any host draws.
std::string new_run_id() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for the run's RUN_ID");
  static constexpr char hex[] = "0123456789abcdef";
  std::string id;
  for (const unsigned char byte : bytes) id += {hex[byte >> 4], hex[byte & 0xf]};
  return id;
}

// One entry a loan, in the order first met, its reasons each once.
std::vector<SkippedLoan> each_loan_once(const std::vector<SkippedLoan>& skipped) {
  std::vector<SkippedLoan> loans;
  std::map<std::pair<std::string, std::string>, std::size_t> at;
  for (const SkippedLoan& s : skipped) {
    const auto [found, first] = at.try_emplace({s.employee, s.loan}, loans.size());
    if (first) {
      loans.push_back(s);
      continue;
    }
    std::string& reason = loans[found->second].reason;
    if (("; " + reason + "; ").find("; " + s.reason + "; ") == std::string::npos) reason += "; " + s.reason;
  }
  return loans;
}

}  // namespace

std::string totals_json(const LiquidationSummary& summary) {
  std::string out = "{";
  for (const auto& [code, total] : summary.concepts()) {
    if (out.size() > 1) out += ',';
    // A code that is not UTF-8 has its stray bytes as \xNN: K\xC9 and K\xE9
    // stay two keys.  A UTF-8 code is its own key.
    out += nlohmann::json(outside::stray_bytes_escaped(code)).dump();
    out += ':';
    out += json_amount(total.total);
  }
  return out + "}";
}

RunRecord run_record_of(const RunScope& scope, const LiquidationSummary& summary, unsigned threads,
                        const std::vector<SkippedLoan>& skipped) {
  RunRecord r;
  r.run_at = utc_now();
  r.os_user = os_user();
  r.period_id = scope.period_id;
  r.payroll_type_id = scope.payroll_type_id;
  r.employee = scope.filter.employee;
  if (scope.filter.shard) r.shard = scope.filter.shard->name();
  r.loans = summary.loans_read();
  r.loans_with_rows = summary.loans_with_rows();
  r.rows_written = summary.rows();
  r.threads = threads;
  r.totals = totals_json(summary);
  r.version = TARVOS_VERSION;
  r.run_id = new_run_id();
  const LoadedModuleFile module = loaded_deduction_module_file();
  r.module_path = module.path;
  r.module_file = module.file;
  r.module_release = module.release;
  r.module_sha256 = module.sha256;
  r.skipped = each_loan_once(skipped);
  r.loans_skipped = static_cast<std::int64_t>(r.skipped.size());
  return r;
}

}  // namespace host
