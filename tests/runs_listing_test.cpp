// How `tarvos runs` reads TOTALS back: the object as stored, each code as a
// person reads it and each amount as it was written, and a text that is not
// such an object as it is, its hidden characters escaped.
#include "host/runs/runs_listing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TotalsCase {
  const char* what;
  std::string stored;  // TARVOS_RUNS.TOTALS
  std::string shown;   // the listing's TOTALS column
};

const TotalsCase totals_cases[] = {
    {"plain codes", R"({"I01":99,"K01":1500})", R"({"I01":99,"K01":1500})"},
    {"amounts as written", R"({"A":-2.5,"B":0.1,"C":1e+20,"D":null,"E":0})",
     R"({"A":-2.5,"B":0.1,"C":1e+20,"D":null,"E":0})"},
    {"an empty object", "{}", "{}"},
    {"codes that are not UTF-8", R"({"K\\xc9":1500,"K\\xe9":20.5})", R"({"K\xc9":1500,"K\xe9":20.5})"},
    {"a UTF-8 letter", "{\"K\xc3\x89\":1}", "{\"K\xc3\x89\":1}"},
    {"a letter written as an escape", R"({"K\u00c9":1})", "{\"K\xc3\x89\":1}"},
    {"an override", "{\"\xe2\x80\xaeK\":1}", R"({"\xe2\x80\xaeK":1})"},
    {"a C1 control written as an escape", R"({"K\u0085":1})", R"({"K\xc2\x85":1})"},
    {"two codes one key of an old record", "{\"K\xef\xbf\xbd\":100,\"K\xef\xbf\xbd\":200}",
     "{\"K\xef\xbf\xbd\":100,\"K\xef\xbf\xbd\":200}"},
    {"no JSON", "totals\xe2\x80\xae", R"(totals\xe2\x80\xae)"},
    {"no flat object", R"({"K":{"a":1}})", R"({"K":{"a":1}})"},
    {"a list", "[1,2]", "[1,2]"},
};

TEST(RunsListing, ShowsEachTotalsKeyAsAPersonReadsItAndEachAmountAsWritten) {
  for (const TotalsCase& c : totals_cases) {
    host::RunRecord r;
    r.totals = c.stored;
    const std::string listing = host::runs_listing({r});
    const std::string last_line = listing.substr(listing.find('\n') + 1);
    ASSERT_GE(last_line.size(), c.shown.size() + 1) << c.what;
    EXPECT_EQ(last_line.substr(last_line.size() - c.shown.size() - 1), c.shown + "\n") << c.what << ": " << listing;
  }
}

}  // namespace
