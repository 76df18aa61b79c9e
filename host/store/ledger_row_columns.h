// The columns of a ledger row that a case file carries, found by name in the
// result of the deduction module's ledger statement (Select * from LIB ...),
// whatever their order, as the engines' ledger readers find theirs.
#pragma once

#include <strings.h>

#include <array>
#include <string>

namespace host {

struct LedgerRowColumns {
  static constexpr std::array<const char*, 6> names = {"EMPLEADO", "N_PRESTAMO", "FECHA", "VALOR", "VLR_DESC", "REF"};
  std::array<int, 6> at{-1, -1, -1, -1, -1, -1};  // in the order of `names`; -1: not in the result

  // Notes the place of a result column; a name given twice is read from its last column.
  void note(const char* name, int column) {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (strcasecmp(name, names[i]) == 0) at[i] = column;
  }
};

// The date text of a ledger row as a case carries it; throws StoreError.
std::string case_ledger_date(const std::string& text, const std::string& employee, const std::string& loan);

}  // namespace host
