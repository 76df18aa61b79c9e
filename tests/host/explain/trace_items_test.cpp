// explain's items of a trace line: the labels and values the run composed
// the line of, as a test build of the module records them while it composes
// each line, on the demo and on random payrolls; every label with its plain
// meaning; and explain showing each line once, as its items.
#include "host/explain/trace_items.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/explain/trace_glossary.h"
#include "postgres_payroll.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using Items = std::vector<std::pair<std::string, std::string>>;

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

// The record the test build writes after each line: "#items ", each label
// and value as its length, ':' and its text, then '.'.
Items recorded_items(const std::string& record) {
  Items items;
  std::size_t at = std::string("#items ").size();
  std::vector<std::string> texts;
  while (at < record.size() && record[at] != '.') {
    const std::size_t colon = record.find(':', at);
    const std::size_t length = std::stoul(record.substr(at, colon - at));
    texts.push_back(record.substr(colon + 1, length));
    at = colon + 1 + length;
  }
  EXPECT_EQ(record.substr(at), ".") << record;
  for (std::size_t i = 0; i + 1 < texts.size(); i += 2) items.emplace_back(trimmed(texts[i]), trimmed(texts[i + 1]));
  return items;
}

Items explained_items(const std::string& line) {
  const auto items = host::trace_items(line);
  if (!items) return {{"(not cut into items)", line}};
  Items pairs;
  for (const host::TraceItem& item : *items) pairs.emplace_back(item.label, item.value);
  return pairs;
}

struct Traced {
  int lines = 0;
  std::set<std::string> labels;
};

// Liquidates with the recording module and compares every line's items with
// the record of how it was composed.
void check_trace(PayrollFolder& folder, const std::string& db, const std::string& period, const std::string& type,
                 Traced& traced) {
  const std::string trace = folder.file("trace.txt");
  const Outcome run = folder.tarvos(liquidate_args(db, period, type, {"--trace", trace}),
                                    {{"TARVOS_MODULE", TARVOS_TRACE_ITEMS_MODULE}});
  ASSERT_EQ(run.status, 0) << run.err;
  std::stringstream lines(read_file(trace));
  std::string line, record;
  while (std::getline(lines, line)) {
    ASSERT_TRUE(std::getline(lines, record)) << line;
    ASSERT_EQ(record.rfind("#items ", 0), 0u) << record;
    const Items made = recorded_items(record);
    EXPECT_EQ(explained_items(line), made) << db << ": " << line;
    for (const auto& [label, value] : made) {
      traced.labels.insert(label);
      EXPECT_NE(host::trace_label(label), nullptr) << "the glossary has no entry for " << label;
    }
    ++traced.lines;
  }
}

// Tracing on for every concept of the payroll, and the note of interest not
// due written.
void trace_everything(const std::string& path) {
  Payroll(path).exec(
      "DELETE FROM SETTINGS WHERE upper(NAME) IN ('MSP:DEBUG', 'MSP:DEBUGINT');"
      "INSERT OR IGNORE INTO SETTINGS SELECT DISTINCT CPTO_K, 'Msp:DEBUG', 'S' FROM CMP WHERE CPTO_K IS NOT NULL;"
      "INSERT OR IGNORE INTO SETTINGS SELECT DISTINCT CPTO_I, 'MSP:DebugInt', 'S' FROM CMP WHERE CPTO_I IS NOT NULL;"
      "DELETE FROM SWITCHES WHERE upper(NAME) = 'MSPDEBUGINT';"
      "INSERT INTO SWITCHES VALUES ('MSPDEBUGINT', '1')");
}

TEST(TraceItems, AreTheItemsEachLineWasComposedOfOnTheDemoAndRandomPayrolls) {
  Traced traced;
  {
    PayrollFolder folder;
    ASSERT_EQ(folder.tarvos({"init", "--demo", "demo.db"}).status, 0);
    check_trace(folder, "demo.db", "2023-02", "M", traced);
    trace_everything(folder.file("demo.db"));
    check_trace(folder, "demo.db", "2023-03", "M", traced);
  }
  {
    PayrollFolder folder;
    ASSERT_EQ(folder.tarvos({"init", "--synthetic", "1500", "--seed", "3", "s.db"}).status, 0);
    trace_everything(folder.file("s.db"));
    check_trace(folder, "s.db", "2023-03", "M", traced);
  }
  // Seeds whose payrolls liquidate whole (some random loans deduct amounts
  // that are not finite, and the liquidation refuses them).
  for (const int seed : {11, 12, 13, 14, 15, 17}) {
    PayrollFolder folder;
    ASSERT_EQ(folder.tarvos({"init", "r.db"}).status, 0);
    ASSERT_TRUE(write_random_payroll(folder.file("r.db"), seed, 500));
    if (seed != 11) trace_everything(folder.file("r.db"));
    check_trace(folder, "r.db", "P", "T", traced);
  }
  EXPECT_GT(traced.lines, 20000);
  // Every line the run writes was met: the glossary holds only labels a
  // line shows.
  std::set<std::string> glossary;
  for (const host::TraceLabel& entry : host::trace_labels()) glossary.insert(std::string(entry.label));
  EXPECT_EQ(traced.labels, glossary);
}

TEST(TraceItems, CutsLinesWhereTheirLabelsEnd) {
  struct Case {
    const char* what;
    const char* line;
    Items items;  // empty: the line is shown as written
  };
  const Case cases[] = {
      {"a label of several names keeps its value, a label glued to its value is one item",
       " MSP:EMPLEADO E0002 MSP:F_Ult_Int 15.01.2023 MSP:Per_I 30 MSP:F_Ult_Int + MSP:Per_I14.02.2023 CPR:F_Fin "
       "31.03.2023 DiasExc# 0 CPR:F_Fin + DiasExc# 31.03.2023",
       {{"MSP:EMPLEADO", "E0002"},
        {"MSP:F_Ult_Int", "15.01.2023"},
        {"MSP:Per_I", "30"},
        {"MSP:F_Ult_Int + MSP:Per_I", "14.02.2023"},
        {"CPR:F_Fin", "31.03.2023"},
        {"DiasExc#", "0"},
        {"CPR:F_Fin + DiasExc#", "31.03.2023"}}},
      {"empty values, and the last label's blanks and value removed with the trailing blanks",
       " MSP:EMPLEADO E1 Msp:VerificaPag  CMP:Cpto_K concepto capital K01 CMP:Cpto_I  Msp:CuotasAtrasadas",
       {{"MSP:EMPLEADO", "E1"},
        {"Msp:VerificaPag", ""},
        {"CMP:Cpto_K concepto capital", "K01"},
        {"CMP:Cpto_I", ""},
        {"Msp:CuotasAtrasadas", ""}}},
      {"an employee code holding labels stays whole",
       " MSP:EMPLEADO A MSP:I 5 DiaAno$ 1 PrcInt$ 0.01 MSP:I 12 DiaAno$ 360 DiaInt$ 30",
       {{"MSP:EMPLEADO", "A MSP:I 5 DiaAno$ 1"},
        {"PrcInt$", "0.01"},
        {"MSP:I", "12"},
        {"DiaAno$", "360"},
        {"DiaInt$", "30"}}},
      {"a note without a value",
       "Prestamo L1 empleado E 1 Intereses No Generados  MSP:F_Ult_Int 01.03.2023 + MSP:Per_I 30 Mayor que "
       "CPR:F_Fin 31.03.2023 +  DiasExc# 0",
       {{"Prestamo", "L1"},
        {"empleado", "E 1"},
        {"Intereses No Generados", ""},
        {"MSP:F_Ult_Int", "01.03.2023"},
        {"+ MSP:Per_I", "30"},
        {"Mayor que CPR:F_Fin", "31.03.2023"},
        {"+  DiasExc#", "0"}}},
      {"a label of one line is not read as the start of another",
       "VlrInt$ FINAL 5 SldTtl$ 100 CuotaK$ 0 PrcInt$ "
       "0.05 MSP:Pag_Interes V",
       {{"VlrInt$ FINAL", "5"}, {"SldTtl$", "100"}, {"CuotaK$", "0"}, {"PrcInt$", "0.05"}, {"MSP:Pag_Interes", "V"}}},
      {"a code that makes the line read two ways",
       " MSP:EMPLEADO E Msp:VerificaPag S Msp:VerificaPag S CMP:Cpto_K "
       "concepto capital K CMP:Cpto_I I Msp:CuotasAtrasadas S",
       {}},
      {"a number holding a blank", " PAGAR# 1 2", {}},
      {"a line the run does not write", "something else 5", {}},
      {"an empty line", "", {}},
  };
  for (const Case& c : cases) {
    const auto items = host::trace_items(c.line);
    if (c.items.empty()) {
      EXPECT_FALSE(items) << c.what;
      continue;
    }
    EXPECT_EQ(explained_items(c.line), c.items) << c.what;
  }
}

// On the demo, each trace line once, as its items with their meanings; with
// --raw the line as written above them.
TEST(TraceItems, ExplainShowsEachLineOnceAsItsItems) {
  PayrollFolder folder;
  ASSERT_EQ(folder.tarvos({"init", "--demo", "demo.db"}).status, 0);
  const std::vector<std::string> args = {"explain", "demo.db",    "--period", "2023-03", "--payroll-type",
                                         "M",       "--employee", "E0002",    "--loan",  "EDU-0002"};
  const Outcome shown = folder.tarvos(args);
  ASSERT_EQ(shown.status, 0) << shown.err;
  const host::TraceLabel* sum = host::trace_label("CPR:F_Fin + DiasExc#");
  const host::TraceLabel* extra = host::trace_label("DiasExc#");
  ASSERT_TRUE(sum && extra);
  EXPECT_THAT(shown.out, HasSubstr("\n    CPR:F_Fin + DiasExc#: 31.03.2023 — " + std::string(sum->meaning) + "\n"));
  EXPECT_THAT(shown.out, HasSubstr("\n    DiasExc#: 0 — " + std::string(extra->meaning) + "\n"));
  EXPECT_THAT(shown.out, HasSubstr("\n    MSP:F_Ult_Int + MSP:Per_I: 14.02.2023 — "));
  EXPECT_THAT(shown.out, Not(HasSubstr("as written")));
  EXPECT_THAT(shown.out, Not(HasSubstr("MSP:Per_I14.02.2023")));

  std::vector<std::string> raw_args = args;
  raw_args.push_back("--raw");
  const Outcome raw = folder.tarvos(raw_args);
  ASSERT_EQ(raw.status, 0) << raw.err;
  const std::string written =
      "\n    as written:  MSP:EMPLEADO E0002 MSP:F_Ult_Int 15.01.2023 MSP:Per_I 30 "
      "MSP:F_Ult_Int + MSP:Per_I14.02.2023 CPR:F_Fin 31.03.2023 DiasExc# 0 "
      "CPR:F_Fin + DiasExc# 31.03.2023\n    MSP:EMPLEADO: E0002 — ";
  ASSERT_THAT(raw.out, HasSubstr(written));
  EXPECT_THAT(raw.out.substr(raw.out.find(written) + written.size()), Not(HasSubstr("MSP:Per_I14.02.2023")));
  // The lines are numbered as the trace holds them, the same with and without --raw.
  EXPECT_THAT(shown.out, HasSubstr("\n  trace line 11\n"));
  EXPECT_THAT(shown.out, Not(HasSubstr("\n  trace line 12\n")));
}

// A code that makes a line read two ways: that line as written, never a
// guess; the other lines as their items.
TEST(TraceItems, ExplainShowsALineThatReadsTwoWaysAsWritten) {
  PayrollFolder folder;
  ASSERT_EQ(folder.tarvos({"init", "--demo", "demo.db"}).status, 0);
  const std::string employee = "X Msp:VerificaPag S";
  Payroll(folder.file("demo.db"))
      .exec("UPDATE MSP SET EMPLEADO = '" + employee + "' WHERE EMPLEADO = 'E0002' AND N_PRESTAMO = 'EDU-0002'");
  const Outcome shown =
      folder.tarvos({"explain", "demo.db", "--period", "2023-03", "--payroll-type", "M", "--employee", employee});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_THAT(shown.out,
              HasSubstr("  trace line 1\n    as written:  MSP:EMPLEADO " + employee +
                        " Msp:VerificaPag S CMP:Cpto_K concepto capital KEDU CMP:Cpto_I IEDU Msp:CuotasAtrasadas\n"
                        "    (explain cannot tell this line's items apart)\n  trace line 2\n"));
  EXPECT_THAT(shown.out, HasSubstr("\n    MSP:EMPLEADO: " + employee + " — "));
}

}  // namespace
}  // namespace payroll_test
