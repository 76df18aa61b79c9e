// A damaged payroll database file: one clear line, exit status 1, never a
// crash, and the file is not written to.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "fault_fixture.h"

namespace payroll_test {
namespace {

// The demo payroll liquidated once, so that TAB_N has pages to damage too.
struct DemoPayroll : PayrollFolder {
  DemoPayroll() {
    fill_demo_payroll_copies(*this, 1);
    EXPECT_EQ(tarvos(liquidate_march({"--trace", "trace.txt"})).status, 0);
  }
  std::string db() const { return file("payroll.db"); }
};

int root_page_of(const std::string& database, const std::string& table) {
  Payroll p(database);
  const auto rows = p.rows("SELECT rootpage FROM sqlite_schema WHERE name = '" + table + "'");
  return rows.empty() ? 0 : std::stoi(rows.front());
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The whole file is not what it should be.
TEST(CorruptDatabase, FileThatIsNotAPayrollGetsOneLine) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"random bytes",
       [](const std::string& path) {
         std::mt19937 random(7);
         std::string bytes(100000, '\0');
         for (char& c : bytes) c = static_cast<char>(random());
         write_file(path, bytes);
       },
       "tarvos: payroll.db is not a SQLite database\n"},
      {"cut to half its pages", [](const std::string& path) { std::filesystem::resize_file(path, 24 * 4096); },
       "tarvos: cannot read the database payroll.db: database disk image is malformed: the database file is "
       "damaged\n"},
      {"cut inside its header", [](const std::string& path) { std::filesystem::resize_file(path, 60); },
       "tarvos: cannot read the database payroll.db: database disk image is malformed: the database file is "
       "damaged\n"},
      {"the header's page size spoiled",
       [](const std::string& path) {
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(16);
         file.write("\x01\x23", 2);
       },
       "tarvos: payroll.db is not a SQLite database\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoPayroll f;
    c.damage(f.db());
    const std::string damaged = read_file(f.db());
    const Outcome run = f.tarvos(liquidate_march({"--trace", "trace.txt", "--csv", "rows.csv"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(read_file(f.db()), damaged);
    EXPECT_FALSE(file_exists(f.file("rows.csv")));
  }
}

// A valid header, and the first page of one table is garbage: the run stops
// where it first reads that table and names what it was doing.
TEST(CorruptDatabase, DamagedTableStopsTheRunAndNamesIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"MSP", "tarvos: reading the loans of MSP: "},
      {"CMP", "tarvos: reading the loans of MSP: "},
      {"CPR", "tarvos: reading the payroll period: "},
      {"TNM", "tarvos: reading the payroll type: "},
      {"LIB", "tarvos: checking the ledger LIB: "},
      {"BALANCES", "tarvos: checking the balances BALANCES: "},
      {"TAB_N", "tarvos: deleting the previous rows of TAB_N: "},
      {"sqlite_autoindex_TAB_N_1", "tarvos: deleting the previous rows of TAB_N: "},
  };
  for (const auto& [table, doing] : cases) {
    SCOPED_TRACE(table);
    DemoPayroll f;
    const int page = root_page_of(f.db(), table);
    ASSERT_GT(page, 1);
    damage_page(f.db(), page, 1);
    const std::string damaged = read_file(f.db());
    const Outcome run = f.tarvos(liquidate_march({"--trace", "trace.txt", "--threads", "4"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string(doing) + "database disk image is malformed: the database file is damaged\n");
    EXPECT_EQ(read_file(f.db()), damaged);
  }
}

// Every page of the file damaged in turn: whatever the page held, the run
// ends with status 0 (the page was not needed, or the damage reads as other
// values) or 1, never by a signal.
TEST(CorruptDatabase, NoDamagedPageCrashesTheRun) {
  DemoPayroll f;
  const std::string whole = read_file(f.db());
  const int pages = static_cast<int>(whole.size() / 4096);
  ASSERT_GT(pages, 20);
  int refused = 0;
  for (int page = 1; page <= pages; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    write_file(f.db(), whole);
    damage_page(f.db(), page, static_cast<unsigned>(page));
    const int status = run_tarvos_raw(f, liquidate_march({"--trace", "trace.txt", "--threads", "4"}), nullptr);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    const int code = WEXITSTATUS(status);
    EXPECT_TRUE(code == 0 || code == 1) << code << ": " << read_file(f.file(".err"));
    if (code == 1) {
      ++refused;
      EXPECT_EQ(read_file(f.file(".err")).rfind("tarvos: ", 0), 0u) << read_file(f.file(".err"));
    }
  }
  EXPECT_GT(refused, pages / 2);
}

}  // namespace
}  // namespace payroll_test
