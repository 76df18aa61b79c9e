// `tarvos case` end to end: the command as a user runs it, on good cases and
// malformed ones, one case per file and many per JSON-lines file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace {

using ::testing::HasSubstr;

const std::string tarvos = std::string(TARVOS_BUILD_DIR) + "/tarvos";

struct Outcome {
  int status;
  std::string out, err;
};

// Each test runs the command on files of its own.
class CaseCommand : public testing::Test {
 protected:
  Outcome run_command(const std::string& args, const std::string& input) {
    const std::string in = scratch_.file("case.in"), out = scratch_.file("case.out"), err = scratch_.file("case.err");
    std::ofstream(in, std::ios::binary) << input;
    const int raw = std::system((tarvos + " " + args + " < " + in + " > " + out + " 2> " + err).c_str());
    auto slurp = [](const std::string& path) {
      std::ifstream f(path, std::ios::binary);
      return std::string{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    };
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
  }

 private:
  test_support::ScratchFolder scratch_{"tarvos-case"};
};

const char* const good_case = R"({"msp": {"EMPLEADO": "E1", "N_Prestamo": "P1", "Cuota": 250},
  "cmp": {"Cpto_K": "K1"}, "cpr": {"F_Ini": "2021-03-01", "F_Fin": "2021-03-31"},
  "settings": [{"concept": "K1", "name": "Msp:DEBUG", "value": "S"}],
  "balances": [{"concept": "K1", "loan": "P1", "balance": 1000}]})";

TEST_F(CaseCommand, PrintsTheResultOfOneCase) {
  auto r = run_command("case -", good_case);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto result = nlohmann::json::parse(r.out);
  EXPECT_EQ(result["rows"], nlohmann::json::parse(R"([{"Cpto": "K1", "Valor": 250.0}])"));
  EXPECT_EQ(result["trace"][0],
            " MSP:EMPLEADO E1 Msp:VerificaPag  CMP:Cpto_K concepto capital K1 CMP:Cpto_I  Msp:CuotasAtrasadas");
  EXPECT_EQ(result["msp"], nlohmann::json::parse(R"({"F_Ult_Dscto": null, "F_Ult_Int": null, "Per_I": 0})"));
  EXPECT_EQ(result["messages"], nlohmann::json::array());
  EXPECT_TRUE(result["clipboard"].is_null());
}

TEST_F(CaseCommand, AmountsReadBackAsTheSameDouble) {
  auto r = run_command("case -", R"({"msp": {"N_Prestamo": "P", "Cuota": 0.30000000000000004}, "cmp": {"Cpto_K": "K"},
                                     "balances": [{"concept": "K", "loan": "P", "balance": 1e300}]})");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["rows"][0]["Valor"].get<double>(), 0.30000000000000004);
}

TEST_F(CaseCommand, MalformedCasesNameTheMemberAndExitTwo) {
  struct Case {
    const char* input;
    const char* named;
  };
  const Case cases[] = {
      {"{not json", "not JSON"},
      {"[1, 2]", "must be a JSON object"},
      {R"({"loan": {}})", "loan: unknown record"},
      {R"({"msp": {"Salary": 1}})", "msp.Salary: unknown field"},
      {R"({"msp": {"Cuota": "500"}})", "msp.Cuota: must be a number"},
      {R"({"msp": {"EMPLEADO": 7}})", "msp.EMPLEADO: must be text"},
      {R"({"msp": []})", "msp: must be an object"},
      {R"({"cpr": {"F_Fin": "2021-02-30"}})", "cpr.F_Fin: '2021-02-30' is not a calendar date"},
      {R"({"msp": {"Amortizacion": 2147483648}})", "msp.Amortizacion: 2147483648 is out of the int32 range"},
      {R"({"msp": {"Per_I": -2147483649}})", "msp.Per_I: -2147483649 is out of the int32 range"},
      {R"({"msp": {"Per_I": 1.5}})", "msp.Per_I: 1.5 is not a whole number"},
      {R"({"msp": {"EMPLEADO": "123456789012345678901"}})", "msp.EMPLEADO: '123456789012345678901' is 21 bytes"},
      {R"({"cmp": {"Cpto_I": "INTER"}})", "cmp.Cpto_I: 'INTER' is 5 bytes long, the field holds 4"},
      {R"({"msp": {"Tp_Dias": "JJ"}})", "msp.Tp_Dias"},
      {R"({"msp": {"N_Prestamo": "a\u0000b"}})", "msp.N_Prestamo: holds a NUL character"},
      {R"({"ledger": [{"Ref": "123456789012345678901"}]})", "ledger[0].Ref"},
      {R"({"ledger": [{"FECHA": "yesterday"}]})", "ledger[0].FECHA"},
      {R"({"settings": [{"concept": "K", "name": "Msp:DEBUG", "value": 1}]})", "settings[0].value: must be text"},
      {R"({"balances": [{"concept": "K", "loan": "P", "amount": 1}]})", "balances[0].amount: unknown field"},
      {R"({"switches": ["MSPDEBUGINT"]})", "switches: must be an object"},
  };
  for (const auto& c : cases) {
    auto r = run_command("case -", c.input);
    EXPECT_EQ(r.status, 2) << c.input;
    EXPECT_THAT(r.err, HasSubstr(c.named)) << c.input << " -> " << r.err;
    EXPECT_TRUE(r.out.empty()) << c.input;
  }
}

TEST_F(CaseCommand, JsonLinesGivesOneResultPerLineAndRunsPastBadOnes) {
  std::string one_line = good_case;
  for (char& ch : one_line)
    if (ch == '\n') ch = ' ';
  auto r = run_command("case --jsonl -", one_line + "\n" + R"({"msp": {"Cuota": "x"}})" + "\n" + one_line + "\n");
  EXPECT_EQ(r.status, 2);
  std::istringstream lines(r.out);
  std::string line;
  std::vector<nlohmann::json> results;
  while (std::getline(lines, line)) results.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0]["rows"][0]["Valor"], 250.0);
  EXPECT_THAT(results[1]["error"].get<std::string>(), HasSubstr("line 2: msp.Cuota"));
  EXPECT_EQ(results[2], results[0]);
}

TEST_F(CaseCommand, MissingCaseFileIsAClearError) {
  auto r = run_command("case /nonexistent/case.json", "");
  EXPECT_NE(r.status, 0);
  EXPECT_THAT(r.err, HasSubstr("/nonexistent/case.json"));
}

}  // namespace
