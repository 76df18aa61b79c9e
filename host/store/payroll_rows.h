// The rows around a loan that its deduction run reads besides its records:
// the settings of its concepts, the named switches, the balances and the
// ledger.  A case file carries them, a payroll loader writes them.
#pragma once

#include <optional>
#include <string>

namespace host {

struct SettingRow {
  std::string concept_code, name, value;
};

struct SwitchRow {
  std::string name, value;
};

struct BalanceRow {
  std::string concept_code, loan;
  double balance = 0;
};

struct LedgerRow {
  std::string EMPLEADO, N_Prestamo;
  std::optional<std::string> FECHA;  // ISO text, or no date
  double Valor = 0, Vlr_Desc = 0;
  std::string Ref;
};

}  // namespace host
