// How `tarvos runs` reads TOTALS back: the object as stored, each code as a
// person reads it and each amount to the cent, and a text that is not such
// an object as it is, its hidden characters escaped; and how its columns
// line up on a terminal whatever the codes' characters.
#include "host/run_records/runs_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TotalsCase {
  const char* what;
  std::string stored;  // TARVOS_RUNS.TOTALS
  std::string shown;   // the listing's TOTALS column
};

const TotalsCase totals_cases[] = {
    {"plain codes", R"({"I01":99,"K01":1500})", "I01 99.00; K01 1,500.00"},
    {"amounts to the cent", R"({"A":-2.5,"B":0.1,"C":1e+20,"D":null,"E":0,"SVEH":20725.600000000002})",
     "A -2.50; B 0.10; C 100,000,000,000,000,000,000.00; D no amount; E 0.00; SVEH 20,725.60"},
    {"an empty object", "{}", ""},
    {"codes that are not UTF-8", R"({"K\\xc9":1500,"K\\xe9":20.5})", R"(K\xc9 1,500.00; K\xe9 20.50)"},
    {"a UTF-8 letter", "{\"K\xc3\x89\":1}", "K\xc3\x89 1.00"},
    {"a letter written as an escape", R"({"K\u00c9":1})", "K\xc3\x89 1.00"},
    {"an override", "{\"\xe2\x80\xaeK\":1}", R"(\xe2\x80\xaeK 1.00)"},
    {"a C1 control written as an escape", R"({"K\u0085":1})", R"(K\xc2\x85 1.00)"},
    {"two codes one key of an old record", "{\"K\xef\xbf\xbd\":100,\"K\xef\xbf\xbd\":200}",
     "K\xef\xbf\xbd 100.00; K\xef\xbf\xbd 200.00"},
    {"no JSON", "totals\xe2\x80\xae", R"(totals\xe2\x80\xae)"},
    {"no flat object", R"({"K":{"a":1}})", R"({"K":{"a":1}})"},
    {"a list", "[1,2]", "[1,2]"},
};

TEST(RunsListing, ShowsEachTotalsKeyAsAPersonReadsItAndEachAmountToTheCent) {
  for (const TotalsCase& c : totals_cases) {
    host::RunRecord r;
    r.totals = c.stored;
    const std::string listing = host::runs_listing({r});
    const std::string last_line = listing.substr(listing.find('\n') + 1);
    ASSERT_GE(last_line.size(), c.shown.size() + 1) << c.what;
    EXPECT_EQ(last_line.substr(last_line.size() - c.shown.size() - 1), c.shown + "\n") << c.what << ": " << listing;
  }
}

// The columns a terminal gives the first `byte` bytes of `line`.
std::size_t columns_before(const std::string& line, std::size_t byte) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < byte; ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if ((c & 0xC0) == 0x80) continue;
    // The test's codes: U+00C9 and U+20AC one column, U+5BB6 two, U+0301 none.
    if (c == 0xE5)
      width += 2;
    else if (c == 0xCC)
      width += 0;
    else
      width += 1;
  }
  return width;
}

// Every line's PERIOD column starts at the same terminal column, whatever
// the bytes of the codes before it.
TEST(RunsListing, LinesUpColumnsByWhatATerminalShows) {
  const struct {
    const char* what;
    const char* user;
  } cases[] = {
      {"plain", "officer"},
      {"a letter of two bytes", "\xc3\x89mile"},
      {"a sign of three bytes", "\xe2\x82\xac\xe2\x82\xac"},
      {"wide characters", "\xe5\xae\xb6\xe5\xae\xb6"},
      {"a combining mark", "e\xcc\x81mile"},
  };
  std::vector<host::RunRecord> runs;
  for (const auto& c : cases) {
    host::RunRecord r;
    r.run_at = "2024-01-01T00:00:00Z";
    r.os_user = c.user;
    r.period_id = "P1";
    runs.push_back(r);
  }
  const std::string listing = host::runs_listing(runs);
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = listing.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(listing.substr(at, end - at));
  ASSERT_EQ(lines.size(), std::size(cases) + 1) << listing;
  const std::size_t header_column = columns_before(lines[0], lines[0].find("PERIOD"));
  for (std::size_t i = 1; i < lines.size(); ++i)
    EXPECT_EQ(columns_before(lines[i], lines[i].find("  P1  ") + 2), header_column) << cases[i - 1].what << ":\n"
                                                                                    << listing;
}

}  // namespace
