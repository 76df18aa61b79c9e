/*
 * Starts this same executable as a child, collects its two output streams in memory, and turns the
 * CSV it printed into a cursor of sorted rows. The exit status is looked at first: the CSV is
 * parsed only when it is 0, otherwise the child's error text travels in the exception. Parsing is
 * strict, so that output cut short or mixed with other text is refused rather than compared as if
 * complete.
 */
#include "host/diff/dry_run_rows.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <tuple>
#include <vector>

extern char** environ;

namespace host {

namespace {

// Reads errno, so it must be called directly after the call that failed.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("cannot run the dry run for --module: " + what + ": " + std::strerror(errno));
}

// Both ends of a pipe, closed when it goes out of scope.
struct Pipe {
  Pipe() {
    // Close-on-exec keeps the original ends out of the child; the copies made by dup2 on its
    // standard streams do not carry the flag and stay open.
    if (::pipe2(ends, O_CLOEXEC) != 0) fail("pipe");
  }
  ~Pipe() {
    for (const int end : ends)
      if (end >= 0) ::close(end);
  }
  void close_end(int i) {
    ::close(ends[i]);
    // Marks the end as closed, so that the destructor does not close the number again after
    // another file may have received it.
    ends[i] = -1;
  }
  int ends[2] = {-1, -1};
};

// Ties the destroy call to the scope, so that it also runs when fail() throws.
struct SpawnActions {
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
  posix_spawn_file_actions_t actions;
};

struct Finished {
  int status = 0;   // the exit status, or 128 + the signal that ended it
  std::string end;  // how it ended, in words
  std::string out, err;
};

// Runs this program with `args`, standard input from /dev/null, and keeps
// what it writes on its standard output and standard error.
Finished run_this_program(const std::vector<std::string>& args) {
  Pipe out, err;
  SpawnActions spawn;
  posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&spawn.actions, out.ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&spawn.actions, err.ends[1], STDERR_FILENO);
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, which must stay alive and unaltered until the
  // spawn returns.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, "/proc/self/exe", &spawn.actions, nullptr, argv.data(), environ);
  if (spawned != 0) {
    // posix_spawn returns its error number instead of setting errno, where fail() looks for it.
    errno = spawned;
    fail("/proc/self/exe");
  }
  // The parent must give up its write ends: while one is open, read never reports the end of the
  // stream and the loop below would not finish.
  out.close_end(1);
  err.close_end(1);
  Finished done;
  pollfd open[2] = {{out.ends[0], POLLIN, 0}, {err.ends[0], POLLIN, 0}};
  std::string* kept[2] = {&done.out, &done.err};
  // Both pipes are drained together. Reading one to its end first could hang: the child would
  // block on the other once that pipe was full, and never close the first.
  while (open[0].fd >= 0 || open[1].fd >= 0) {
    if (::poll(open, 2, -1) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    for (int i = 0; i < 2; ++i) {
      // poll ignores a negative descriptor, which is how a finished stream drops out. A hang-up
      // without data also sets revents, and the read then returns 0.
      if (open[i].fd < 0 || open[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(open[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail("read");
      if (n == 0)
        open[i].fd = -1;  // closed by the Pipe
      else
        kept[i]->append(buffer, static_cast<std::size_t>(n));
    }
  }
  int status = 0;
  // Both streams have ended by now, so waiting cannot block a child that still has output to
  // write. A wait interrupted by a signal is repeated.
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) fail("waitpid");
  if (WIFEXITED(status)) {
    done.status = WEXITSTATUS(status);
    done.end = "ended with exit status " + std::to_string(done.status);
  } else {
    // As shells report it: a child ended by signal 9 gives 137, which cannot be taken for success.
    done.status = 128 + WTERMSIG(status);
    done.end = std::string("was ended by the signal ") + sigabbrev_np(WTERMSIG(status));
  }
  return done;
}

// SEQ is kept beside the line for sorting only; the cursor hands out the line without it.
struct DryRunRow {
  ResultLine line;
  std::int64_t seq = 0;
};

// The RFC 4180 CSV of a liquidation (csv_writer.h): a header, then
// EMPLEADO,N_PRESTAMO,SEQ,CPTO,VALOR per row, lines ended by CRLF.
class CsvRows {
 public:
  explicit CsvRows(const std::string& text) : text_(text) {}

  // The fields of the next record into `fields`; false at the end.
  bool next(std::vector<std::string>& fields) {
    // The end counts only between records; text that stops inside one is refused by bad().
    if (at_ == text_.size()) return false;
    fields.clear();
    while (true) {
      fields.push_back(field());
      // A comma promises another field, even an empty one: "a," followed by CRLF gives "a" and "".
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      // At the end of the text this compares an empty piece, which differs from CRLF, so a last
      // line without its line end is refused.
      if (text_.compare(at_, 2, "\r\n") != 0) bad();
      at_ += 2;
      return true;
    }
  }

 private:
  std::string field() {
    std::string value;
    if (at_ < text_.size() && text_[at_] == '"') {
      // Inside quotes, commas and line ends are plain text and a doubled quote stands for one:
      // "a""b" gives a"b. A single quote ends the field, and next() then checks what follows it.
      for (++at_;; ++at_) {
        if (at_ == text_.size()) bad();
        if (text_[at_] != '"') {
          value += text_[at_];
        } else if (at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
          value += '"';
          ++at_;
        } else {
          ++at_;
          return value;
        }
      }
    }
    while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '\r') value += text_[at_++];
    return value;
  }

  [[noreturn]] void bad() const {
    throw std::runtime_error("the dry run for --module wrote CSV that cannot be read, at byte " + std::to_string(at_));
  }

  // Not a copy: the text must outlive the reader.
  const std::string& text_;
  std::size_t at_ = 0;
};

template <typename Number>
Number number_of(const std::string& text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: an empty field, "12x" or a value out of range is refused.
  if (error != std::errc() || end != text.data() + text.size())
    throw std::runtime_error("the dry run for --module wrote the number '" + text + "', which cannot be read");
  return value;
}

std::vector<DryRunRow> rows_of(const std::string& csv) {
  CsvRows records(csv);
  std::vector<std::string> fields;
  // Empty output fails here as well, since not even a header can be read from it.
  if (!records.next(fields) || fields != std::vector<std::string>{"EMPLEADO", "N_PRESTAMO", "SEQ", "CPTO", "VALOR"})
    throw std::runtime_error("the dry run for --module did not write the CSV header of its rows");
  std::vector<DryRunRow> rows;
  while (records.next(fields)) {
    if (fields.size() != 5)
      throw std::runtime_error("the dry run for --module wrote a CSV line of " + std::to_string(fields.size()) +
                               " fields, not 5");
    // The line takes the fields in another order than the CSV: concept from the fourth, amount
    // from the fifth, while SEQ comes from the third.
    rows.push_back(
        {{fields[0], fields[1], fields[3], number_of<double>(fields[4])}, number_of<std::int64_t>(fields[2])});
  }
  return rows;
}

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

}  // namespace

std::unique_ptr<ResultCursor> dry_run_rows(const std::string& database, const std::string& period_id,
                                           const std::string& payroll_type_id, const std::string& module) {
  const Finished run =
      run_this_program({"tarvos", "--module", module, "liquidate", database, "--period", period_id, "--payroll-type",
                        payroll_type_id, "--dry-run", "--csv", "-", "--on-ledger-error", "stop"});
  // Checked before the output is parsed. A child that wrote nothing on standard error, as when a
  // signal killed it, gets a line made here from how it ended.
  if (run.status != 0)
    throw DryRunFailed(
        run.status, run.err.empty() ? "tarvos: the dry run with the module " + module + " " + run.end + "\n" : run.err);
  return std::make_unique<SortedRows>(rows_of(run.out));
}

}  // namespace host
