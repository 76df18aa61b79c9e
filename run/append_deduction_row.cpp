/*
 * Queues one deduction row by filling the calling thread's TAB_N buffer.
 */
#include "outside/dictionary.h"
#include "outside/runtime/concept_code_cut.h"
#include "run/routines.h"

void append_deduction_row(std::string_view concept_code, double amount) {
  TAB_NEntry& TAB_N = dictionary::TAB_N();
  TAB_N.Cpto = outside::tab_n_concept_code(concept_code);
  TAB_N.Valor = amount;
  // Takes no arguments, so both fields must be set before it.
  dictionary::append_TAB_N();
}
