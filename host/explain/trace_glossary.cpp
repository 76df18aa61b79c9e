/*
 * Ties each label that can stand in a trace line to the kind of value that follows it and to a
 * sentence an officer can read. Both functions work on the same constant table: one hands it out
 * whole, the other picks a single entry by label and moment. What they return points into that
 * table, which lasts as long as the program, so callers may keep it without copying and no set-up
 * call has to come first.
 */
#include "host/explain/trace_glossary.h"

#include <algorithm>

#include "outside/setting_names.h"

namespace host {

namespace {

using enum TraceValue;

// The kind in the second place decides how explain shows an item: a `none` label is printed
// without a colon and has a null value in JSON. Labels are complete texts, signs and blanks
// included, so "MSP:Per_I", "+ MSP:Per_I" and "MSP:F_Ult_Int + MSP:Per_I" are three separate
// entries, and the two blanks in "+  DiasExc#" count. A label may appear twice only with different
// moments, as PAGAR# does; of two entries alike in both, the look-up would never reach the second.
constexpr TraceLabel labels[] = {
    // The run and its concepts.
    {"MSP:EMPLEADO", text, "the employee's code"},
    {setting_names::installment_check, text,
     "whether the loan deducts only in a period in which an installment falls due (S: yes)"},
    {"CMP:Cpto_K concepto capital", text, "the concept of the capital installment"},
    {"CMP:Cpto_I", text, "the concept of the interest"},
    {setting_names::overdue_installments, text,
     "whether the trace counts the installments left overdue (S: yes); the count changes no amount"},
    {"PAGAR#", figure, "whether an installment falls due in this period (1: yes; 0: no, and the loan deducts nothing)"},
    {"PAGAR#", figure, "not checked yet: the due test comes after this line", before_the_due_test},
    // The installment check.
    {"Veri_pag Prestamo", text, "the installment check of the loan numbered"},
    {"Prestamo", text, "the loan numbered"},
    {"empleado", text, "of the employee"},
    {"MSP:F_Ult_Dscto", figure,
     "the day of the last installment deducted (empty: none yet, and the loan's start day counts instead)"},
    {"MSP:F_Inicio", figure, "the day the loan started"},
    {"MSP:Amortizacion", figure, "the days from one installment to the next"},
    {"+ MSP:Amortizacion", figure, "plus the days from one installment to the next"},
    {"Flimite$", figure,
     "the last day on which an installment may fall due to be deducted in this period: its last day, "
     "pushed to the 30th when it ends on 28 or 29 February"},
    {"Fdescto$", figure, "the day the next installment falls due"},
    {"DiasP$", figure, "the days from the last installment deducted to the period's limit, both counted"},
    {"Nrocuotas$", figure, "the whole installments those days hold"},
    {"loc:nrocuotas", figure,
     "the installments the trace counts as due (shown only: the capital installment does not depend on it)"},
    {"MSP:CuotasAtrasadas", text,
     "whether the trace counts the installments left overdue (S: yes); the count changes no amount"},
    {"Cuota No Generada", none, "no installment this period: the next one falls due after the period's limit"},
    {"Mayor que CPR:F_Fin", figure, "is later than the period's last day"},
    {"+  DiasExc#", figure, "plus the extra days of a period ending on 28 or 29 February"},
    // The interest.
    {"LOC:TpCalcInt", text,
     "the interest method: N the yearly rate shared out over the period's days, F a rate per period, "
     "any other the interest for the days since interest was last charged"},
    {"PrcInt$", figure, "the share of the interest base charged as interest this period"},
    {"MSP:I", figure, "the loan's interest rate in percent (a year; a period with method F)"},
    {"DiaAno$", figure, "the days of a year: 365.25 counting actual days, 360 counting months of 30 days"},
    {"DiaInt$", figure, "the days the interest is charged for"},
    {"VlrInt$", figure, "the interest"},
    {"VlrInt$ FINAL", figure, "the interest deducted, when above 0"},
    {"SldTtl$", figure, "the loan's balance, or the interest base once the excluded amount is taken off"},
    {"SldTtl$ - CMP:Vlr_I_Exc", figure, "the interest base: the balance less the amount kept out of interest"},
    {"Saldo$", figure, "the loan's balance"},
    {"CMP:Vlr_I_Exc", figure, "the amount of the balance kept out of interest"},
    {"CuotaK$", figure, "the capital installment"},
    {"MSP:Pag_Interes", text,
     "the interest mode: A interest on the balance, V interest on the balance the installment leaves"},
    {"MSP:F_Ult_Int", figure, "the day up to which interest was last charged (the loan's start day when it never was)"},
    {"MSP:Per_I", figure, "the days from one interest charge to the next (the period's days when none is set)"},
    {"+ MSP:Per_I", figure, "plus the days from one interest charge to the next"},
    {"MSP:F_Ult_Int + MSP:Per_I", figure, "the day the next interest falls due"},
    {"CPR:F_Ini", figure, "the period's first day"},
    {"CPR:F_Fin", figure, "the period's last day"},
    {"DiasExc#", figure,
     "the extra days of a period ending on 28 or 29 February, which counts to the 30th (0 for any other end)"},
    {"CPR:F_Fin + DiasExc#", figure, "the last day on which interest may fall due to be charged in this period"},
    {"Intereses No Generados", none, "no interest this period: the next interest falls due after the period's limit"},
    {"FchFnlInt$", figure,
     "the last day interest is charged for: the period's last day, or earlier when the payroll type caps the "
     "days a period counts"},
    {"DiaPrd#", figure, "the days the period counts, at most the payroll type's maximum"},
};

}  // namespace

// The span covers the table in its written order, with both PAGAR# entries in it.
std::span<const TraceLabel> trace_labels() { return labels; }

// Walks the table from the top and compares both texts exactly, case and blanks included. Asked
// for PAGAR# at `before_the_due_test`, it passes over the first PAGAR# entry, whose moment
// differs, and returns the one that says the due test is still to come. An unknown label, or a
// known one at a moment it has no entry for, gives null, so callers must test the result.
const TraceLabel* trace_label(std::string_view label, std::string_view moment) {
  const auto found = std::find_if(std::begin(labels), std::end(labels), [&](const TraceLabel& entry) {
    return entry.label == label && entry.moment == moment;
  });
  // The end of the array is a non-null pointer to no entry, so it must be turned into null before
  // it leaves here.
  return found == std::end(labels) ? nullptr : found;
}

}  // namespace host
