// One runner carries its in-memory world from case to case: whatever a case
// loaded, or half-loaded before it was refused, must not show in the next
// case's result.  Each sequence ends with a case whose result on the used
// runner must equal its result on a runner that never saw another case.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "loan_case_fixture.h"

namespace {

using test_support::base_case;
using test_support::with;

std::string result_on(host::CaseRunner& runner, const nlohmann::json& c) {
  return host::result_json(runner.run(host::parse_case(c.dump())));
}

// What a case leaves behind; the message of a refused case is checked too.
struct Before {
  const char* patch;
  const char* refusal;  // nullptr: the case loads and runs
};

struct Sequence {
  const char* name;
  std::vector<Before> before;
  const char* last;  // patch over the base case
};

void PrintTo(const Sequence& s, std::ostream* os) { *os << s.name; }

class WorldBetweenCases : public testing::TestWithParam<Sequence> {};

TEST_P(WorldBetweenCases, LastCaseSeesOnlyItsOwnWorld) {
  const Sequence& s = GetParam();
  host::CaseRunner used;
  for (const Before& b : s.before) {
    const nlohmann::json c = with(b.patch);
    if (b.refusal == nullptr) {
      EXPECT_NO_THROW(result_on(used, c)) << b.patch;
    } else {
      try {
        result_on(used, c);
        ADD_FAILURE() << "not refused: " << b.patch;
      } catch (const host::CaseError& e) {
        EXPECT_EQ(std::string(e.what()), b.refusal);
      }
    }
  }
  host::CaseRunner fresh;
  const nlohmann::json last = with(s.last);
  EXPECT_EQ(result_on(used, last), result_on(fresh, last));
}

constexpr const char* balance_twice = "balances: UNIQUE constraint failed: BALANCES.CONCEPT, BALANCES.N_PRESTAMO";
constexpr const char* setting_twice = "settings: UNIQUE constraint failed: SETTINGS.CONCEPT, SETTINGS.NAME";

INSTANTIATE_TEST_SUITE_P(Sequences, WorldBetweenCases,
                         testing::Values(
                             // A refused load keeps the rows it inserted before the refusal (the
                             // world has no journal to roll back), so they must still be emptied.
                             Sequence{"BalanceInsertedBeforeRefusal",
                                      {{R"({"balances": null})", nullptr},
                                       {R"({"balances": [{"concept": "K01", "loan": "P1", "balance": 7},
                                    {"concept": "K01", "loan": "P1", "balance": 8}]})",
                                        balance_twice}},
                                      R"({"balances": null})"},
                             Sequence{"LedgerRowsOfAnEarlierCase",
                                      {{R"({"ledger": [{"EMPLEADO": "E1", "N_Prestamo": "P1", "FECHA": "2021-01-10",
                                   "Valor": 100, "Vlr_Desc": 100, "Ref": "R1"}]})",
                                        nullptr}},
                                      R"({"ledger": []})"},
                             Sequence{"LedgerDroppedByARefusedCase",
                                      {{R"({"ledger": null, "balances": [{"concept": "K01", "loan": "P1", "balance": 7},
                                                    {"concept": "K01", "loan": "P1", "balance": 8}]})",
                                        balance_twice}},
                                      R"({"ledger": [{"EMPLEADO": "E1", "N_Prestamo": "P1", "FECHA": "2021-01-10",
                                 "Valor": 100, "Vlr_Desc": 100, "Ref": "R1"}]})"},
                             // Cases with and without a ledger table go to two worlds: each must
                             // be emptied of its own rows, whatever ran in the other meanwhile.
                             Sequence{"RowsLeftInTheWorldWithNoLedgerTable",
                                      {{R"({"ledger": null, "switches": {"MSPDEBUGINT": "S"},
                      "settings": [{"concept": "K01", "name": "Msp:VerificaPag", "value": "S"}]})",
                                        nullptr},
                                       {R"({"ledger": [{"EMPLEADO": "E1", "N_Prestamo": "P1", "FECHA": "2021-01-10",
                                   "Valor": 100, "Vlr_Desc": 100, "Ref": "R1"}]})",
                                        nullptr}},
                                      R"({"ledger": null, "settings": null, "balances": null})"},
                             Sequence{"SettingsOfAnEarlierCase",
                                      {{R"({"settings": [{"concept": "K01", "name": "Msp:DEBUG", "value": "S"},
                                    {"concept": "k01  ", "name": "MSP:VerificaPag", "value": "S"}],
                      "switches": {"MSPDEBUGINT": "S"}})",
                                        nullptr}},
                                      R"({"settings": null})"},
                             // Settings matched case and trailing blanks aside are two rows; only
                             // the same bytes twice are refused.
                             Sequence{"SettingGivenTwice",
                                      {{R"({"settings": [{"concept": "K01", "name": "Msp:DEBUG", "value": "S"},
                                    {"concept": "K01 ", "name": "msp:debug", "value": "N"},
                                    {"concept": "K01", "name": "Msp:DEBUG", "value": "N"}]})",
                                        setting_twice},
                                       {R"({"settings": [{"concept": "K01", "name": "Msp:DEBUG", "value": "N"},
                                    {"concept": "K01 ", "name": "msp:debug", "value": "S"}]})",
                                        nullptr}},
                                      R"({})"}),
                         [](const testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });

// A table's rows go in by statements of many rows each: every row of a case
// must reach the table, however many statements it takes, and a row given
// twice must be refused wherever the two fall.
nlohmann::json with_filler_settings(int filler, const nlohmann::json& last_setting) {
  nlohmann::json c = base_case();
  c["settings"] = nlohmann::json::array();
  for (int i = 0; i < filler; ++i)
    c["settings"].push_back({{"concept", "F" + std::to_string(i)}, {"name", "Msp:DEBUG"}, {"value", "N"}});
  c["settings"].push_back(last_setting);
  return c;
}

TEST(ManyRowsOfATable, EveryRowReachesTheTable) {
  const nlohmann::json debug = {{"concept", "K01"}, {"name", "Msp:DEBUG"}, {"value", "S"}};
  host::CaseRunner runner;
  const std::string only_debug = result_on(runner, with_filler_settings(0, debug));
  const nlohmann::json no_debug = {{"concept", "F"}, {"name", "Msp:DEBUG"}, {"value", "N"}};
  ASSERT_NE(only_debug, result_on(runner, with_filler_settings(0, no_debug))) << "the debug setting must show";
  for (int filler : {15, 16, 31, 40})
    EXPECT_EQ(result_on(runner, with_filler_settings(filler, debug)), only_debug) << filler;
}

TEST(ManyRowsOfATable, ARowGivenTwiceIsRefusedInAnyStatement) {
  host::CaseRunner runner;
  for (int filler : {1, 16, 17, 40}) {
    const nlohmann::json again = {{"concept", "F0"}, {"name", "Msp:DEBUG"}, {"value", "S"}};
    try {
      result_on(runner, with_filler_settings(filler, again));
      ADD_FAILURE() << "not refused with " << filler << " rows before";
    } catch (const host::CaseError& e) {
      EXPECT_EQ(std::string(e.what()), setting_twice) << filler;
    }
  }
}

}  // namespace
