// The payroll system's function library, as the deduction module calls it:
// settings per payroll concept, loan balances, commercial date arithmetic,
// SQL literals and named switches.  None of them reports an error to the
// module; a lookup the database cannot answer is left for the host as the
// thread's fault (thread_binding.h) and the neutral value is returned.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace functions {

// A setting of a payroll concept; unset: the empty text.  The two texts
// "No", "No" that the module passes are accepted and not used.
std::string VARCPTGEN(std::string_view name, std::string_view no1, std::string_view no2, std::string_view concept_code);

// A loan's outstanding balance under a concept; unset: 0.
double O_SLDMSP(std::string_view concept_code, std::string_view loan);

// Commercial date arithmetic: the day number `days` after `start` when every
// month counts 30 days (operation "+"; "-" counts backwards).
std::int32_t O_FCHCOMERCIAL(std::int32_t start, std::int32_t days, std::string_view operation);

// A text as a complete SQL string literal: trailing blanks removed, every '
// doubled, enclosed in single quotes.
std::string FNSQLFMT(std::string_view text);

// A named switch; unset: the default passed.  The description, kind and the
// two empty texts describe the switch for the payroll's switch editor.
std::string LEERVSV(std::string_view name, std::string_view description, std::string_view kind,
                    std::string_view default_value, std::string_view empty1, std::string_view empty2);

}  // namespace functions
