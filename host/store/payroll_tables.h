// The tables of the payroll and the columns a liquidation needs of them,
// whatever engine keeps them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace host {

// The tables of the payroll in the order `init --demo` reports the first one
// that already holds rows.
inline const char* const payroll_tables[] = {"MSP",      "CMP",      "CPR",      "TNM",  "LIB",
                                             "SETTINGS", "SWITCHES", "BALANCES", "TAB_N"};

// The columns the liquidation reads or writes itself, and those the
// deduction module's look-ups of settings, switches and balances read.
// MSP comes first, so that a file holding no payroll says so by its first table.
inline const std::vector<std::pair<std::string, std::vector<std::string>>> required_columns = {
    {"MSP",
     {"EMPLEADO", "N_PRESTAMO", "CMP_ID", "F_INICIO", "VLR_BASE", "AMORTIZACION", "PAG_INTERES", "I", "PER_I",
      "F_ULT_DSCTO", "F_ULT_INT", "CUOTA", "PRC_ADIC", "TP_DIAS"}},
    {"CMP", {"ID", "CPTO_K", "CPTO_I", "VLR_I_EXC", "CPTO_ADIC", "VLR_MIN_ADIC"}},
    {"CPR", {"ID", "F_INI", "F_FIN"}},
    {"TNM", {"ID", "DIV_ADIC", "FAC_ADIC", "DIAS_MAX"}},
    {"SETTINGS", {"CONCEPT", "NAME", "VALUE"}},
    {"SWITCHES", {"NAME", "VALUE"}},
    {"BALANCES", {"CONCEPT", "N_PRESTAMO", "BALANCE"}},
    {"TAB_N", {"CPR_ID", "TNM_ID", "EMPLEADO", "N_PRESTAMO", "SEQ", "CPTO", "VALOR"}},
};

}  // namespace host
