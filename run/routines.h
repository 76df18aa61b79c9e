// The routines of one deduction run.  Each acts on the run's working state
// and on the calling thread's record buffers; none takes anything else or
// returns anything.
#pragma once

#include <string_view>

#include "data/working_state.h"

// Decides whether an installment falls due in the period (Loc.PAGAR).
void installment_due_check(WorkingState& Loc);

// Adds the qualifying ledger amounts of the loan to Loc.Pagado.
void ledger_payments_sum(WorkingState& Loc);

// The charge proportional to the loan's base amount (Loc.VlrAdic).
void additional_charge(WorkingState& Loc);

// Appends a deduction row: the concept cut as TAB_N keeps it
// (outside/runtime/concept_code_cut.h) and the amount.
void append_deduction_row(std::string_view concept_code, double amount);
