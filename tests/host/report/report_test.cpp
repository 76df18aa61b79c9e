// `tarvos report`: the pieces of the page (escaping, clipping, the spread,
// the largest changes) and, end to end, which period it compares with, the
// runs it lists and where the page goes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "host/output/amount_text.h"
#include "host/report/deduction_spread.h"
#include "host/report/html_text.h"
#include "host/report/largest_changes.h"
#include "payroll_fixture.h"
#include "postgres_payroll.h"
#include "tarvos/tarvos.h"

namespace payroll_test {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;

using Args = std::vector<std::string>;

// A page's markup without the places where its lines may wrap: the text as
// it reads, between the other tags.
std::string unwrapped(std::string page) {
  for (const std::string mark : {"<wbr>", "<span class=\"whole\">", "<span class=\"long\">", "</span>"})
    for (std::size_t at; (at = page.find(mark)) != std::string::npos;) page.erase(at, mark.size());
  return page;
}

TEST(ReportPieces, EscapingLeavesNoMarkupAndClippingNoHalfCharacter) {
  EXPECT_EQ(host::html_escaped("<a href=\"x\" title='y'>&amp;</a>"),
            "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;");
  EXPECT_EQ(host::html_escaped("plain E0001"), "plain E0001");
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

// A value wraps at its own separators, never between two digits nor inside
// a word; a stretch longer than any line is marked to break where it must.
TEST(ReportPieces, WrappingBreaksOnlyAtSeparators) {
  const std::string long_code(30, 'E');
  const struct {
    const char* what;
    std::string text;
    std::string wrapped;
  } cases[] = {
      {"a word", "threads", "threads"},
      {"spaces", "every loan", "every loan"},
      {"a path", "/usr/lib/x", "<span class=\"whole\">/usr/</span><wbr>lib/<wbr>x"},
      {"a file name", "libtarvos.so.1.0.0", "libtarvos.<wbr>so.<wbr>1.0.0"},
      {"a release", "1.0.0", "1.0.0"},
      {"a time", "2027-01-04T02:02:21Z", "<span class=\"whole\">2027-01-04T02:02:21Z</span>"},
      {"an amount", "-42,818,600.00", "<span class=\"whole\">-42,818,600.00</span>"},
      {"a shard and a date", "shard 1/2 of 2023-03-01.",
       "shard <span class=\"whole\">1/2</span> of "
       "<span class=\"whole\">2023-03-01.</span>"},
      {"a code with a hyphen", "VIV-0007", "VIV-<wbr>0007"},
      {"a separator last", "loan:", "loan:"},
      {"markup", "<b>a/b</b>", "&lt;b&gt;a/<wbr>b&lt;/<wbr>b&gt;"},
      {"a long code", long_code + " x", "<span class=\"long\">" + long_code + "</span> x"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::html_wrapped(c.text), c.wrapped) << c.what;
  EXPECT_EQ(host::css_string("Period 'A\"B' </style>"), "\"Period \\27 A\\22 B\\27  \\3c \\2f style\\3e \"");
}

// The bins follow the amounts: none empty where the amounts are near each
// other, one bin per order of magnitude or so where they span several, each
// edge to the cent.
TEST(ReportPieces, SpreadBinsFollowTheAmounts) {
  using Counts = std::vector<std::int64_t>;
  using Edges = std::vector<double>;
  std::vector<double> tail;  // from 10 to 100,000, most of them small
  for (int i = 0; i < 100; ++i) tail.push_back(std::round(1000 * std::pow(10.0, 4.0 * i / 99)) / 100);
  std::vector<double> clusters;  // half near 100, half near 150
  for (int i = 0; i < 50; ++i) clusters.push_back(100 + i * 0.1), clusters.push_back(150 + i * 0.1);
  const struct {
    const char* what;
    std::vector<double> amounts;
    int bins;
    bool logarithmic;
    Edges edges;    // empty: not checked
    Counts counts;  // empty: only that every loan is counted and none is empty
  } cases[] = {
      {"no loan", {}, 10, false, {}, {}},
      {"one loan", {1234.56}, 10, false, {1234.56, 1234.56}, {1}},
      {"all equal", {7, 7, 7}, 10, false, {7, 7}, {3}},
      {"equal to the cent", {7.001, 7.004}, 10, false, {7, 7.01}, {2}},
      {"a few apart", {10, 0, 5, 9.99, 10, 2.5}, 4, false, {0, 2.5, 9.99, 10}, {1, 2, 3}},
      {"amounts below 1", {0.05, 0.1, 0.2, 0.25, 0.5, 0.75}, 3, false, {0.05, 0.2, 0.5, 0.75}, {2, 2, 2}},
      {"two clusters", clusters, 10, false, {}, {}},
      {"a long tail", tail, 10, true, {}, {}},
      {"zero among a wide span", {0, 1, 1000, 100000}, 10, false, {0, 1, 1000, 100000}, {1, 1, 2}},
      {"three orders of magnitude", {1, 10, 100, 1000}, 3, true, {1, 10, 100, 1000}, {1, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const host::DeductionSpread spread = host::spread_of(c.amounts, c.bins);
    EXPECT_EQ(spread.logarithmic, c.logarithmic);
    if (!c.edges.empty()) {
      EXPECT_EQ(spread.edges, c.edges);
    }
    if (!c.counts.empty()) {
      EXPECT_EQ(spread.loans_per_bucket, c.counts);
    }
    std::int64_t counted = 0;
    for (const std::int64_t n : spread.loans_per_bucket) counted += n;
    EXPECT_EQ(counted, static_cast<std::int64_t>(c.amounts.size()));
    EXPECT_LE(spread.loans_per_bucket.size(), static_cast<std::size_t>(c.bins));
    if (c.amounts.empty()) continue;
    EXPECT_EQ(spread.edges.size(), spread.loans_per_bucket.size() + 1);
    for (std::size_t i = 0; i < spread.edges.size(); ++i) {
      EXPECT_EQ(spread.edges[i], std::round(spread.edges[i] * 100) / 100) << "edge " << i << " to the cent";
      if (i > 0 && spread.edges.size() > 2) {
        EXPECT_LT(spread.edges[i - 1], spread.edges[i]);
      }
    }
  }
  // Near amounts: no bin is empty and none holds much more than its share.
  const host::DeductionSpread near = host::spread_of(clusters, 10);
  EXPECT_EQ(near.loans_per_bucket, Counts(10, 10));
  // A long tail: equal bins would put three in four loans in the first; these
  // hold about a tenth each.
  const host::DeductionSpread wide = host::spread_of(tail, 10);
  EXPECT_LE(*std::max_element(wide.loans_per_bucket.begin(), wide.loans_per_bucket.end()), 12)
      << ::testing::PrintToString(wide.loans_per_bucket);
  EXPECT_EQ(wide.edges.front(), 10);
  EXPECT_EQ(wide.edges.back(), 100000);
}

// Each bar names its range and prints its count beside it; the largest
// fills its line and the others are as long, of it, as their counts.
TEST(ReportPieces, ChartPrintsEveryBinsRangeAndCount) {
  std::vector<double> amounts;
  for (int i = 1; i <= 279; ++i) amounts.push_back(1000.0 * i * i / 7);
  const host::DeductionSpread spread = host::spread_of(amounts, 10);
  const std::string chart = host::spread_chart(spread);
  const std::int64_t most = *std::max_element(spread.loans_per_bucket.begin(), spread.loans_per_bucket.end());
  for (std::size_t i = 0; i < spread.loans_per_bucket.size(); ++i) {
    const std::int64_t n = spread.loans_per_bucket[i];
    char width[16];
    std::snprintf(width, sizeof width, "%.1f", 100.0 * static_cast<double>(n) / static_cast<double>(most));
    EXPECT_THAT(chart, HasSubstr("<span class=\"range\">" + host::amount_for_people(spread.edges[i]) + " to " +
                                 host::amount_for_people(spread.edges[i + 1]) +
                                 "</span><span class=\"track\">"
                                 "<span class=\"bar\" style=\"width:" +
                                 width +
                                 "%\"></span></span>"
                                 "<span class=\"count\">" +
                                 std::to_string(n) + (n == 1 ? " loan" : " loans") + "</span>"))
        << "bin " << i;
  }
  EXPECT_THAT(chart, Not(HasSubstr("<title>"))) << "no count only on hover";
  const std::string one = host::spread_chart(host::spread_of({5, 5}, 10));
  EXPECT_THAT(one, HasSubstr("<span class=\"range\">5.00</span>"));
  EXPECT_THAT(one, HasSubstr("width:100.0%\"></span></span><span class=\"count\">2 loans</span>"));
  EXPECT_THAT(host::spread_chart(host::spread_of({7}, 10)), HasSubstr(">1 loan</span>"));
}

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
  Outcome report(const std::string& period, const std::string& out = "-",
                 const std::vector<std::string>& more = {}) const {
    std::vector<std::string> args{"report", db, "--period", period, "--payroll-type", "M", "-o", out};
    args.insert(args.end(), more.begin(), more.end());
    return tarvos(args);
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
    // APR has no rows and no run record: its page is asked for as such.
    const Outcome run = f.report(c.period, "-", {"--allow-empty"});
    ASSERT_EQ(run.status, 0) << run.err;
    if (c.compared) {
      EXPECT_THAT(run.out, HasSubstr(std::string("Largest changes against period &#39;") + c.compared + "&#39;"))
          << c.period;
    } else {
      EXPECT_THAT(run.out, HasSubstr("there is nothing to compare with")) << c.period;
    }
  }
  EXPECT_THAT(f.report("MAR").out,
              HasSubstr("<td class=\"number\" data-label=\"before\">110.00</td><td class=\"number\" "
                        "data-label=\"now\">125.00</td>"));
}

// Codes that are markup, or character references, when not escaped: an HTML
// parser (Python's html.parser) reads each back from the page's cells as
// TAB_N holds it, the employee code, the loan number and the concept alike.
TEST(Report, CodesReadBackFromThePageAsTabNHoldsThem) {
  ThreePeriods f;
  const std::vector<std::string> codes = {"<b>x</b>", "A&amp;B", "\"q\" 'r'", "a<b&c>d", "&lt;"};
  std::string rows;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    std::string literal = "'";
    for (const char c : codes[i]) literal += c == '\'' ? std::string("''") : std::string(1, c);
    literal += "'";
    rows += std::string(i ? ", " : "") + "('MAR', 'M', " + literal + ", " + literal + ", 1, " + literal + ", " +
            std::to_string(200 + i) + ")";
  }
  Payroll(f.file(f.db)).exec("INSERT INTO TAB_N VALUES " + rows);
  ASSERT_EQ(f.report("MAR", "page.html").status, 0);

  const std::string command = std::string(TARVOS_PYTHON) +
                              " -c 'import html.parser, json, sys\n"
                              "class Cells(html.parser.HTMLParser):\n"
                              "    cells, cell = [], None\n"
                              "    def handle_starttag(self, tag, attrs):\n"
                              "        if tag == \"td\": self.cell = \"\"\n"
                              "    def handle_endtag(self, tag):\n"
                              "        if tag == \"td\": self.cells.append(self.cell); self.cell = None\n"
                              "    def handle_data(self, data):\n"
                              "        if self.cell is not None: self.cell += data\n"
                              "p = Cells(convert_charrefs=True)\n"
                              "p.feed(open(sys.argv[1], encoding=\"utf-8\").read())\n"
                              "print(json.dumps(p.cells))' " +
                              f.file("page.html") + " 2>&1";
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
  ASSERT_EQ(pclose(p), 0) << out;
  const std::vector<std::string> cells = nlohmann::json::parse(out).get<std::vector<std::string>>();
  // Each code in four cells: its concept's total, and the change's employee, loan and concept.
  for (const std::string& code : codes)
    EXPECT_EQ(std::count(cells.begin(), cells.end(), code), 4) << code << " in " << out;
}

TEST(Report, ListsTheLatestTenRunsOfThePeriodOnly) {
  ThreePeriods f;
  EXPECT_THAT(f.report("MAR").out, HasSubstr("No run was recorded: the database has no run record table."));
  Payroll p(f.file(f.db));
  p.exec(
      "CREATE TABLE TARVOS_RUNS (RUN_AT TEXT, OS_USER TEXT, CPR_ID TEXT, TNM_ID TEXT, EMPLEADO TEXT, SHARD TEXT, "
      "LOANS INTEGER, LOANS_WITH_ROWS INTEGER, ROWS_WRITTEN INTEGER, THREADS INTEGER, TOTALS TEXT, VERSION TEXT)");
  EXPECT_THAT(f.report("MAR").out, HasSubstr("No run of this period and payroll type was recorded."));
  for (int day = 10; day <= 21; ++day)
    p.exec("INSERT INTO TARVOS_RUNS VALUES ('2021-04-" + std::to_string(day) +
           "T08:00:00Z', 'officer', 'MAR', 'M', NULL, '1/2', 1, 1, 1, 2, '{\"K01\": 125}', 'v')");
  p.exec(
      "INSERT INTO TARVOS_RUNS VALUES ('2021-05-01T08:00:00Z', 'other', 'MAR', 'Q', 'E1', NULL, 1, 1, 1, 2, "
      "'{}', 'v'), ('2021-05-02T08:00:00Z', 'other', 'FEB', 'M', NULL, NULL, 1, 1, 1, 2, '{}', 'v')");
  const std::string page = f.report("MAR").out;
  std::size_t runs = 0;
  for (std::size_t at = 0; (at = page.find("T08:00:00Z", at)) != std::string::npos; ++at) ++runs;
  EXPECT_EQ(runs, 10u) << page;
  EXPECT_THAT(page, HasSubstr("2021-04-21T08:00:00Z"));
  EXPECT_THAT(page, Not(HasSubstr("2021-04-11T08:00:00Z"))) << "only the latest ten";
  EXPECT_THAT(page, Not(HasSubstr("other"))) << "only the period's and payroll type's runs";
  EXPECT_THAT(page, HasSubstr("<td data-label=\"scope\">shard <span class=\"whole\">1/2</span></td>"));
  EXPECT_THAT(page, HasSubstr("<td data-label=\"totals\">K01 125.00</td>"));
}

// Runs of one second are listed newest first, in the order they were
// recorded; the oldest of that second are the ones left out.  A run's
// totals are shown whole, however long.
TEST(Report, ListsTheRunsOfOneSecondNewestFirst) {
  const std::string long_totals = R"({"IEDU":7728332,"ILIB":2661550,"IVEH":5490748,"IVIV":35817418,)"
                                  R"("KCAL":4133400,"KEDU":13346800,"KLIB":9167000})";
  ThreePeriods f;
  Payroll p(f.file(f.db));
  p.exec(
      "CREATE TABLE TARVOS_RUNS (RUN_AT TEXT, OS_USER TEXT, CPR_ID TEXT, TNM_ID TEXT, EMPLEADO TEXT, SHARD TEXT, "
      "LOANS INTEGER, LOANS_WITH_ROWS INTEGER, ROWS_WRITTEN INTEGER, THREADS INTEGER, TOTALS TEXT, VERSION TEXT)");
  p.exec(
      "INSERT INTO TARVOS_RUNS VALUES ('2021-04-01T08:00:00Z', 'officer-00', 'MAR', 'M', NULL, NULL, 1, 1, 1, 2, "
      "'{}', 'v')");
  for (int run = 1; run <= 12; ++run) {
    char user[16];
    std::snprintf(user, sizeof user, "officer-%02d", run);
    p.exec(std::string("INSERT INTO TARVOS_RUNS VALUES ('2021-04-02T08:00:00Z', '") + user +
           "', 'MAR', 'M', NULL, NULL, 1, 1, 1, 2, '" + (run == 12 ? long_totals : "{}") + "', 'v')");
  }
  const std::string page = unwrapped(f.report("MAR").out);
  std::vector<std::string> listed;
  for (std::size_t at = 0; (at = page.find(">officer-", at)) != std::string::npos; ++at)
    listed.push_back(page.substr(at + 1, 10));
  EXPECT_EQ(listed, (std::vector<std::string>{"officer-12", "officer-11", "officer-10", "officer-09", "officer-08",
                                              "officer-07", "officer-06", "officer-05", "officer-04", "officer-03"}));
  EXPECT_THAT(page, HasSubstr(">IEDU 7,728,332.00; ILIB 2,661,550.00; IVEH 5,490,748.00; "
                              "IVIV 35,817,418.00; KCAL 4,133,400.00; KEDU 13,346,800.00; 1 more</td>"));
}

// The page's heading names the database, the time it was made (the clock
// SOURCE_DATE_EPOCH sets, in UTC and local time) and the releases; each
// concept its concept sets of CMP, matched as the module matches codes,
// and its total beside that of the period compared with.
TEST(Report, HeadingAndConceptsSayWhereTheFiguresComeFrom) {
  ThreePeriods f;
  Payroll p(f.file(f.db));
  p.exec(
      "INSERT INTO CMP VALUES ('S1', 'K01', 'I01', 0, 'AD1', 0), ('S2', 'k01  ', '', 0, 'K01', 0), "
      "('S3', 'K09', 'I09', 0, NULL, 0)");
  const std::map<std::string, std::string> clock{{"SOURCE_DATE_EPOCH", "1700000000"}, {"TZ", "XYZ-2"}};
  const std::vector<std::string> args{"report", f.db, "--period", "MAR", "--payroll-type", "M", "-o", "-"};
  Outcome run = f.tarvos(args, clock);
  ASSERT_EQ(run.status, 0) << run.err;
  run.out = unwrapped(run.out);
  EXPECT_THAT(run.out, HasSubstr("<dt>database</dt><dd>the SQLite file payroll.db</dd>"));
  EXPECT_THAT(run.out, HasSubstr("<dt>made</dt><dd>2023-11-14 22:13:20 UTC (2023-11-15 00:13:20 local time, +0200)"));
  EXPECT_THAT(run.out, HasSubstr("<dt>made by</dt><dd>tarvos " + std::string(tarvos_version()) + "</dd>"));
  EXPECT_THAT(run.out, HasSubstr("<dt>rows computed by</dt><dd>unknown: the database has no run record table"));
  EXPECT_THAT(run.out, HasSubstr("<td data-label=\"concept\">K01</td><td data-label=\"concept sets\">S1 capital; S2 "
                                 "capital; S2 additional charge</td><td class=\"number\" data-label=\"deductions\">1"
                                 "</td><td class=\"number\" data-label=\"total\">125.00</td><td class=\"number\" "
                                 "data-label=\"total of &#39;FEB&#39;\">110.00</td>"));
  EXPECT_EQ(unwrapped(f.tarvos(args, clock).out), run.out) << "the same clock, the same page";
  EXPECT_THAT(f.tarvos(args, {{"SOURCE_DATE_EPOCH", "soon"}}).out, Not(HasSubstr("2023-11-14")));

  // A CMP of its key alone names no concept; without CMP the page says so.
  p.exec("CREATE TABLE CMP_KEYS AS SELECT ID FROM CMP; DROP TABLE CMP; ALTER TABLE CMP_KEYS RENAME TO CMP");
  EXPECT_THAT(f.tarvos(args).out, HasSubstr("data-label=\"concept sets\">in no concept set</td>"));
  p.exec("DROP TABLE CMP");
  const Outcome without = f.tarvos(args);
  ASSERT_EQ(without.status, 0) << without.err;
  EXPECT_THAT(without.out, HasSubstr("The concept sets could not be read: reading the concept sets of CMP: "));
  EXPECT_THAT(without.out, HasSubstr("data-label=\"concept sets\">unknown</td>"));
}

// The same on either engine, a PostgreSQL database named by its server and
// name, never its user or password; the runs' releases in the heading.
class ReportOn : public testing::TestWithParam<Engine> {};

TEST_P(ReportOn, EitherEngineNamesTheDatabaseAndTheConceptSets) {
  BothEngines both;
  {
    Payroll sqlite(both.sqlite_path());
    fill_small_payroll(sqlite);
  }
  if (GetParam() == Engine::postgres) both.copy_to_postgres();
  const std::string database =
      GetParam() == Engine::sqlite ? both.sqlite_path() : both.pg.uri_with_password(PostgresPayroll::login_password);
  ASSERT_EQ(both.folder.tarvos(liquidate_args(database, "2021-01", "M")).status, 0);
  const Outcome run = both.folder.tarvos({"report", database, "--period", "2021-01", "--payroll-type", "M", "-o", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr(">C1 capital</td>"));
  EXPECT_THAT(run.out, HasSubstr(">C1 interest</td>"));
  EXPECT_THAT(run.out, HasSubstr("<dt>rows computed by</dt><dd>tarvos 1.0.0 with the module 1.0.0</dd>"));
  if (GetParam() == Engine::sqlite) {
    EXPECT_THAT(run.out, HasSubstr("<dd>the SQLite file "));
    return;
  }
  EXPECT_THAT(run.out, HasSubstr("<dd>the PostgreSQL database "));
  EXPECT_THAT(run.out, Not(HasSubstr(PostgresPayroll::login_password)));
  EXPECT_THAT(run.out, Not(HasSubstr("postgresql:")));
}

INSTANTIATE_TEST_SUITE_P(Engines, ReportOn, testing::Values(Engine::sqlite, Engine::postgres),
                         [](const testing::TestParamInfo<Engine>& info) { return engine_name(info.param); });

// -o follows the rules of --csv: the page appears whole when the report
// went through, and a failed report leaves the file as it was.
TEST(Report, PageAppearsOnlyWhenTheReportWentThrough) {
  ThreePeriods f;
  ASSERT_EQ(f.report("MAR", "page.html").status, 0);
  const std::string page = read_file(f.file("page.html"));
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_THAT(page, HasSubstr("</html>\n"));

  Payroll(f.file(f.db)).exec("UPDATE TAB_N SET VALOR = 'much' WHERE CPR_ID = 'MAR'");
  Outcome run = f.report("MAR", "page.html");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err,
              HasSubstr("tarvos: the TAB_N row of employee 'E1' loan 'P1' in the period 'MAR' cannot be read"));
  EXPECT_EQ(read_file(f.file("page.html")), page);

  run = f.report("MAR", "no-such-folder/page.html");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("cannot write the page no-such-folder/page.html"));

  // Never over the payroll itself nor the files SQLite keeps beside it.
  const std::string payroll = read_file(f.file(f.db));
  for (const std::string& path : {f.db, f.db + "-wal"}) {
    SCOPED_TRACE(path);
    run = f.report("MAR", path);
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("tarvos: -o " + path + " is the "));
  }
  EXPECT_EQ(read_file(f.file(f.db)), payroll);
}

}  // namespace
}  // namespace payroll_test
