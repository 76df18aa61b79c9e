// `tarvos report`: the pieces of the page (escaping, clipping, the spread,
// the largest changes) and, end to end, which period it compares with, the
// runs it lists and where the page goes.
#include <gtest/gtest.h>

#include "../liquidation/payroll_fixture.h"
#include "host/report/deduction_spread.h"
#include "host/report/html_text.h"
#include "host/report/largest_changes.h"

namespace payroll_test {
namespace {

using Args = std::vector<std::string>;

// The ampersand is itself escaped, so the "&amp;" already in the text comes out as "&amp;amp;".
// Escaping the other characters first and the ampersand afterwards would also spoil the entities
// just made: "&lt;" would turn into "&amp;lt;".
TEST(ReportPieces, EscapingLeavesNoMarkupAndClippingNoHalfCharacter) {
  EXPECT_EQ(host::html_escaped("<a href=\"x\" title='y'>&amp;</a>"),
            "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;");
  EXPECT_EQ(host::html_escaped("plain E0001"), "plain E0001");
  // The limit counts bytes, not characters, and the ellipsis comes on top of it. A text of exactly
  // the limit stays whole. Two euro signs are six bytes, so a limit of 4 falls inside the second
  // one and the cut moves back to byte 3.
  const struct {
    const char* text;
    std::size_t bytes;
    const char* clipped;
  } cases[] = {
      {"E0001", 5, "E0001"},
      {"E00012", 5, "E0001\u2026"},
      {"ab\u00e9", 3, "ab\u2026"},  // é is two bytes: cut before it, not inside
      {"\u20ac\u20ac", 4, "\u20ac\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::clipped(c.text, c.bytes), c.clipped) << c.text;
}

// Sorted, the six loans are 0, 2.5, 5, 9.99, 10, 10. With an even count the median is the mean of
// the middle two. Four buckets over 0 to 10 are 2.5 wide, and a loan on an inner edge goes to the
// upper bucket, so 2.5 is counted in the second.
TEST(ReportPieces, SpreadCountsEveryLoanIntoEqualBuckets) {
  const host::DeductionSpread spread = host::spread_of({10, 0, 5, 9.99, 10, 2.5}, 4);
  EXPECT_EQ(spread.smallest, 0);
  EXPECT_EQ(spread.largest, 10);
  EXPECT_EQ(spread.median, (5 + 9.99) / 2);
  // [0, 2.5) [2.5, 5) [5, 7.5) [7.5, 10]: the largest falls in the last.
  EXPECT_EQ(spread.loans_per_bucket, (std::vector<std::int64_t>{1, 1, 1, 3}));
  // Equal loans leave a range of zero, which cannot be divided into 20 buckets, so one bucket
  // holds all three. With no loans there is no bucket at all.
  EXPECT_EQ(host::spread_of({7, 7, 7}, 20).loans_per_bucket, std::vector<std::int64_t>{3});
  EXPECT_TRUE(host::spread_of({}, 20).loans_per_bucket.empty());
}

// Changes are ranked by absolute difference, and a missing side counts as zero: "gone" is 50 and
// "new" is 20. Places go to "gone", "up" and "new"; "down" at 19.5 comes too late to push out a
// 20, and "up" stays before "new" because it was added first.
TEST(ReportPieces, LargestChangesKeepTheBiggestEitherWayAndTheFirstOfEquals) {
  host::LargestChanges largest(3);
  const auto change = [](const char* loan, std::optional<double> from, std::optional<double> to) {
    return host::DeductionChange{"E1", loan, "K01", from, to};
  };
  largest.add(change("same", 5, 5));
  largest.add(change("up", 10, 30));       // +20
  largest.add(change("gone", 50, {}));     // -50
  largest.add(change("small", 1, 2));      // +1
  largest.add(change("new", {}, 20));      // +20, after "up"
  largest.add(change("down", 100, 80.5));  // -19.5
  std::vector<std::string> loans;
  for (const host::DeductionChange& c : largest.largest()) loans.push_back(c.loan);
  EXPECT_EQ(loans, (std::vector<std::string>{"gone", "up", "new"}));
}

// Periods of payroll type M: the one compared with is the latest to end
// before this one begins, among those with rows of the payroll type.
struct ThreePeriods : PayrollFolder {
  // FEB-Q ends before MAR begins but has rows of payroll type Q only, so choosing a period by
  // dates alone could go wrong. APR has no rows at all and can still be reported. EXPECT is used
  // because a fatal assertion returns from its function, which a constructor does not allow.
  ThreePeriods() {
    EXPECT_EQ(tarvos({"init", db}).status, 0);
    Payroll(file(db)).exec(R"sql(
      INSERT INTO CPR VALUES ('JAN', '2021-01-01', '2021-01-31'), ('FEB-Q', '2021-02-01', '2021-02-15'),
                             ('FEB', '2021-02-01', '2021-02-28'), ('MAR', '2021-03-01', '2021-03-31'),
                             ('APR', '2021-04-01', '2021-04-30');
      INSERT INTO TNM VALUES ('M', 30, 1, 30), ('Q', 15, 1, 15);
      INSERT INTO TAB_N VALUES ('JAN', 'M', 'E1', 'P1', 1, 'K01', 100), ('FEB-Q', 'Q', 'E1', 'P1', 1, 'K01', 1),
                               ('FEB', 'M', 'E1', 'P1', 1, 'K01', 110), ('MAR', 'M', 'E1', 'P1', 1, 'K01', 125);
    )sql");
  }
  // With the default "-" the page goes to standard output, so tests read it from the outcome's
  // out; any other value is a path.
  Outcome report(const std::string& period, const std::string& out = "-") const {
    return tarvos({"report", db, "--period", period, "--payroll-type", "M", "-o", out});
  }
  const std::string db = "payroll.db";
};

TEST(Report, ComparesWithTheLatestEarlierPeriodOfThePayrollType) {
  ThreePeriods f;
  const struct {
    const char* period;
    const char* compared;  // nullptr: none
  } cases[] = {{"MAR", "FEB"}, {"FEB", "JAN"}, {"JAN", nullptr}, {"APR", "MAR"}};
  for (const auto& c : cases) {
    const Outcome run = f.report(c.period);
    ASSERT_EQ(run.status, 0) << run.err;
    if (c.compared) {
      // The quotes round the period are looked for as &#39; because the page holds its text
      // escaped.
      EXPECT_NE(run.out.find(std::string("Largest changes against period &#39;") + c.compared + "&#39;"),
                std::string::npos)
          << c.period;
    } else {
      EXPECT_NE(run.out.find("there is nothing to compare with"), std::string::npos) << c.period;
    }
  }
  // The earlier period's amount stands before the reported one: 110 from FEB, then 125 from MAR.
  EXPECT_NE(f.report("MAR").out.find("<td class=\"number\">110</td><td class=\"number\">125</td>"), std::string::npos);
}

TEST(Report, ListsTheLatestTenRunsOfThePeriodOnly) {
  ThreePeriods f;
  // A database without the run table and a table without a matching run give different sentences,
  // so the table is created only after this first check.
  EXPECT_NE(f.report("MAR").out.find("No run was recorded: the database has no run record table."), std::string::npos);
  Payroll p(f.file(f.db));
  p.exec(
      "CREATE TABLE TARVOS_RUNS (RUN_AT TEXT, OS_USER TEXT, CPR_ID TEXT, TNM_ID TEXT, EMPLEADO TEXT, SHARD TEXT, "
      "LOANS INTEGER, LOANS_WITH_ROWS INTEGER, ROWS_WRITTEN INTEGER, THREADS INTEGER, TOTALS TEXT, VERSION TEXT)");
  EXPECT_NE(f.report("MAR").out.find("No run of this period and payroll type was recorded."), std::string::npos);
  // Twelve runs, days 10 to 21, of which the latest ten are days 12 to 21. Day 11 is therefore the
  // newest one that must be missing.
  for (int day = 10; day <= 21; ++day)
    p.exec("INSERT INTO TARVOS_RUNS VALUES ('2021-04-" + std::to_string(day) +
           "T08:00:00Z', 'officer', 'MAR', 'M', NULL, '1/2', 1, 1, 1, 2, '{\"K01\": 125}', 'v')");
  // Both rows are newer than the twelve above, so they would head the list if the filter on
  // payroll type or on period were dropped. Each differs from the report in just one of the two.
  p.exec(
      "INSERT INTO TARVOS_RUNS VALUES ('2021-05-01T08:00:00Z', 'other', 'MAR', 'Q', 'E1', NULL, 1, 1, 1, 2, "
      "'{}', 'v'), ('2021-05-02T08:00:00Z', 'other', 'FEB', 'M', NULL, NULL, 1, 1, 1, 2, '{}', 'v')");
  const std::string page = f.report("MAR").out;
  std::size_t runs = 0;
  // Each listed run shows its time once, so counting this common ending counts runs; the step of
  // one moves the search past the match just found.
  for (std::size_t at = 0; (at = page.find("T08:00:00Z", at)) != std::string::npos; ++at) ++runs;
  EXPECT_EQ(runs, 10u) << page;
  EXPECT_NE(page.find("2021-04-21T08:00:00Z"), std::string::npos);
  EXPECT_EQ(page.find("2021-04-11T08:00:00Z"), std::string::npos) << "only the latest ten";
  EXPECT_EQ(page.find("other"), std::string::npos) << "only the period's and payroll type's runs";
  EXPECT_NE(page.find("<td>shard 1/2</td>"), std::string::npos);
  EXPECT_NE(page.find("<td>K01 125.00</td>"), std::string::npos);
}

// -o follows the rules of --csv: the page appears whole when the report
// went through, and a failed report leaves the file as it was.
TEST(Report, PageAppearsOnlyWhenTheReportWentThrough) {
  ThreePeriods f;
  ASSERT_EQ(f.report("MAR", "page.html").status, 0);
  const std::string page = read_file(f.file("page.html"));
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("</html>\n"), std::string::npos);

  // A word in place of the amount makes the row unreadable, so the report fails after a good page
  // already exists under the same name.
  Payroll(f.file(f.db)).exec("UPDATE TAB_N SET VALOR = 'much' WHERE CPR_ID = 'MAR'");
  Outcome run = f.report("MAR", "page.html");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("tarvos: the TAB_N row of employee 'E1' loan 'P1' in the period 'MAR' cannot be read"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(read_file(f.file("page.html")), page);

  // The MAR row is still unreadable here, yet the message expected is the one about the page's
  // path.
  run = f.report("MAR", "no-such-folder/page.html");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot write the page no-such-folder/page.html"), std::string::npos) << run.err;

  // Never over the payroll itself nor the files SQLite keeps beside it.
  const std::string payroll = read_file(f.file(f.db));
  // Status 2 marks a refused argument, apart from the status 1 of a report that failed. The
  // payroll is compared byte for byte afterwards.
  for (const std::string& path : {f.db, f.db + "-wal"}) {
    SCOPED_TRACE(path);
    run = f.report("MAR", path);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("tarvos: -o " + path + " is the "), std::string::npos) << run.err;
  }
  EXPECT_EQ(read_file(f.file(f.db)), payroll);
}

}  // namespace
}  // namespace payroll_test
