// Running one loan through the real deduction module, from a case written as
// a base JSON case with the members a test changes merged over it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/case/case_file.h"
#include "host/case/case_runner.h"

namespace test_support {

// A loan with tracing on for capital and interest, no verification, no
// interest concept and no charge: each test switches on what it exercises.
inline nlohmann::json base_case() {
  return nlohmann::json::parse(R"({
    "msp": {"EMPLEADO": "E1", "N_Prestamo": "P1", "F_Inicio": "2020-01-01", "Cuota": 500, "Tp_Dias": "J"},
    "cmp": {"Cpto_K": "K01"},
    "cpr": {"F_Ini": "2021-01-01", "F_Fin": "2021-01-31"},
    "tnm": {"Div_Adic": 30, "Fac_Adic": 1, "Dias_Max": 30},
    "settings": [{"concept": "K01", "name": "Msp:DEBUG", "value": "S"},
                 {"concept": "I01", "name": "MSP:DebugInt", "value": "S"}],
    "balances": [{"concept": "K01", "loan": "P1", "balance": 10000}]
  })");
}

// The base case with `patch` merged over it (JSON merge patch: objects merge,
// arrays and values replace, null removes the member).
inline nlohmann::json with(const char* patch, nlohmann::json c = base_case()) {
  c.merge_patch(nlohmann::json::parse(patch));
  return c;
}

inline host::CaseResult run(const nlohmann::json& c) {
  static host::CaseRunner runner;
  return runner.run(host::parse_case(c.dump()));
}

struct Row {
  std::string Cpto;
  double Valor;
  bool operator==(const Row&) const = default;
};

inline std::vector<Row> rows_of(const host::CaseResult& r) {
  std::vector<Row> rows;
  for (const auto& e : r.rows) rows.push_back({std::string(e.Cpto.view()), e.Valor});
  return rows;
}

inline void PrintTo(const Row& r, std::ostream* os) { *os << r.Cpto << "=" << r.Valor; }

}  // namespace test_support
