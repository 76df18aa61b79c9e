#include "host/diff/dry_run_rows.h"

#include <signal.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <tuple>
#include <vector>

#include "host/diff/dry_run_child.h"
#include "host/process/exit_status.h"
#include "host/process/stop_signals.h"
#include "host/store/database_uri.h"

namespace host {

namespace {

// Far more than a row's five fields take: a CSV that runs on without
// ending a record is refused rather than held.
constexpr std::size_t longest_record = 1 << 20;

// SEQ is kept beside the line for sorting only; the cursor hands out the line without it.
struct DryRunRow {
  ResultLine line;
  std::int64_t seq = 0;
};

template <typename Number>
Number number_of(const std::string& text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    throw std::runtime_error("the dry run for --against wrote the number '" + text + "', which cannot be read");
  return value;
}

// The RFC 4180 CSV of a liquidation (csv_writer.h): a header, then
// EMPLEADO,N_PRESTAMO,SEQ,CPTO,VALOR per row, lines ended by CRLF.  It is
// read as it comes: each whole record becomes a row, and only the part of
// a record not yet ended is kept.
class CsvRows {
 public:
  void feed(std::string_view piece) {
    pending_.append(piece);
    std::size_t used = 0;
    std::vector<std::string> fields;
    while (record(used, fields)) take(fields);
    read_ += used;
    pending_.erase(0, used);
    if (pending_.size() > longest_record) bad(0);
  }

  // The rows, once the CSV has ended.
  std::vector<DryRunRow> rows() {
    if (!pending_.empty()) bad(pending_.size());
    if (!header_read_) throw std::runtime_error("the dry run for --against did not write the CSV header of its rows");
    return std::move(rows_);
  }

 private:
  // The record that begins at `at` into `fields`, `at` moved past it; false
  // when it does not end within what has come.
  bool record(std::size_t& at, std::vector<std::string>& fields) const {
    std::size_t i = at;
    fields.clear();
    while (true) {
      std::string value;
      if (i < pending_.size() && pending_[i] == '"') {
        for (++i;; ++i) {
          if (i + 1 >= pending_.size()) return false;
          if (pending_[i] != '"') {
            value += pending_[i];
          } else if (pending_[i + 1] == '"') {
            value += '"';
            ++i;
          } else {
            ++i;
            break;
          }
        }
      } else {
        while (i < pending_.size() && pending_[i] != ',' && pending_[i] != '\r') value += pending_[i++];
      }
      fields.push_back(std::move(value));
      if (i < pending_.size() && pending_[i] == ',') {
        ++i;
        continue;
      }
      if (i + 1 >= pending_.size()) return false;
      if (pending_.compare(i, 2, "\r\n") != 0) bad(i);
      at = i + 2;
      return true;
    }
  }

  void take(const std::vector<std::string>& fields) {
    if (!header_read_) {
      if (fields != std::vector<std::string>{"EMPLEADO", "N_PRESTAMO", "SEQ", "CPTO", "VALOR"})
        throw std::runtime_error("the dry run for --against did not write the CSV header of its rows");
      header_read_ = true;
      return;
    }
    if (fields.size() != 5)
      throw std::runtime_error("the dry run for --against wrote a CSV line of " + std::to_string(fields.size()) +
                               " fields, not 5");
    rows_.push_back(
        {{fields[0], fields[1], fields[3], number_of<double>(fields[4])}, number_of<std::int64_t>(fields[2])});
  }

  [[noreturn]] void bad(std::size_t at) const {
    throw std::runtime_error("the dry run for --against wrote CSV that cannot be read, at byte " +
                             std::to_string(read_ + at));
  }

  std::string pending_;
  std::size_t read_ = 0;  // the bytes before pending_
  bool header_read_ = false;
  std::vector<DryRunRow> rows_;
};

// The rows in the order TAB_N is read in: the codes byte by byte, then SEQ.
class SortedRows final : public ResultCursor {
 public:
  explicit SortedRows(std::vector<DryRunRow> rows) : rows_(std::move(rows)) {
    // compare_periods relies on this order to pair keys and to find a key's rows side by side. SEQ
    // settles the order within a key, and with it the order in which floating-point amounts are
    // added.
    std::sort(rows_.begin(), rows_.end(), [](const DryRunRow& a, const DryRunRow& b) {
      return std::tie(a.line.employee, a.line.loan, a.line.concept_code, a.seq) <
             std::tie(b.line.employee, b.line.loan, b.line.concept_code, b.seq);
    });
  }

  bool next(ResultLine& line) override {
    if (at_ == rows_.size()) return false;
    line = rows_[at_++].line;
    return true;
  }

 private:
  std::vector<DryRunRow> rows_;
  std::size_t at_ = 0;
};

// The status of diff for a dry run that did not succeed: diff's own
// (tarvos-diff(1)), never one that means something else here, such as a
// liquidation's 3.
int diff_status_of(const ChildEnd& end) {
  if (end.stopped_by != 0) return stopped_by_signal_status(end.stopped_by);
  if (end.signal != 0) return exit_status::nothing_written;
  switch (end.exit_status) {
    case exit_status::command_line: return exit_status::command_line;
    case 128 + SIGINT:
    case 128 + SIGTERM: return end.exit_status;
    default: return exit_status::nothing_written;
  }
}

}  // namespace

std::unique_ptr<ResultCursor> dry_run_rows(const std::string& database, const std::string& period_id,
                                           const std::string& payroll_type_id, const std::string& module) {
  CsvRows csv;
  const ChildEnd end =
      run_child({"tarvos", "--module", module, "liquidate", masked_uri(database), "--period", period_id,
                 "--payroll-type", payroll_type_id, "--dry-run", "--csv", "-", "--on-ledger-error", "stop"},
                database, [&](std::string_view piece) { csv.feed(piece); });
  const std::string run = "tarvos: the dry run with the module " + module;
  if (end.stopped_by != 0)
    throw DryRunFailed(diff_status_of(end),
                       end.err + run + " was stopped: interrupted by SIG" + sigabbrev_np(end.stopped_by) + "\n");
  if (end.signal != 0)
    throw DryRunFailed(diff_status_of(end), end.err + run + " was killed by signal " + std::to_string(end.signal) +
                                                " (" + sigdescr_np(end.signal) + ")\n");
  if (end.exit_status != 0)
    throw DryRunFailed(
        diff_status_of(end),
        end.err.empty() ? run + " ended with exit status " + std::to_string(end.exit_status) + "\n" : end.err);
  return std::make_unique<SortedRows>(csv.rows());
}

}  // namespace host
