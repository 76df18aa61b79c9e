/*
 * Fills the shared TAB_N record first, because the append call takes no arguments.
 */
#include "outside/dictionary.h"
#include "run/routines.h"

void append_deduction_row(std::string_view concept_code, double amount) {
  TAB_NEntry& TAB_N = dictionary::TAB_N();
  TAB_N.Cpto = concept_code.substr(0, 4);
  TAB_N.Valor = amount;
  dictionary::append_TAB_N();
}
