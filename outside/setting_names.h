// The names under which the payroll configures the deduction module: five
// settings of a concept (functions::VARCPTGEN) and one switch
// (functions::LEERVSV), written as the module asks for them, blanks and case
// included.  A look-up ignores trailing blanks and ASCII case, so a host that
// matches a setting row folds the name as the look-up does.  The module reads
// them; the command checks the settings the trace shows and overlays the
// trace settings for `tarvos explain` under the same names.
#pragma once

#include <string_view>

namespace setting_names {

// Of the capital concept: the trace switch of the run, installment
// verification ("S": deduct only when an installment falls due) and overdue
// installments ("S": deduct those elapsed together).
inline constexpr std::string_view capital_trace = "Msp:DEBUG";
inline constexpr std::string_view installment_check = "Msp:VerificaPag";
inline constexpr std::string_view overdue_installments = "Msp:CuotasAtrasadas";

// Of the interest concept: the interest method ("N", "F", or day-count) and
// the trace switch from the interest method on.
inline constexpr std::string_view interest_method = "MSP:TpCalcInt";
inline constexpr std::string_view interest_trace = "MSP:DebugInt";

// The switch whose "1" writes a note for a loan whose interest is not due.
inline constexpr std::string_view interest_note_switch = "MSPDEBUGINT";

}  // namespace setting_names
