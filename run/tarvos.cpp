// The deduction module's one entry: TARVOS computes what one loan deducts in
// the payroll period being liquidated and appends each positive amount to the
// deduction queue GLO:TAB_N.  The host has loaded MSP, CMP, CPR and TNM into
// the calling thread's buffers and has the trace file RRU open.
#include <string>

#include "data/trace_writer.h"
#include "data/working_state.h"
#include "interest/interest_method_selection.h"
#include "outside/dictionary.h"
#include "outside/functions.h"
#include "outside/runtime/number_pictures.h"
#include "outside/runtime/text_ops.h"
#include "outside/setting_names.h"
#include "run/routines.h"

using runtime::int_text;

extern "C" __attribute__((visibility("default"))) void TARVOS() {
  CMPRecord& CMP = dictionary::CMP();
  MSPRecord& MSP = dictionary::MSP();

  // The working state lives for this run only and is released on every way
  // out, the early return included: it is this call's own.
  WorkingState Loc;

  Loc.Debug = functions::VARCPTGEN(setting_names::capital_trace, "No", "No", CMP.Cpto_K.view());
  Loc.VerificaPag = functions::VARCPTGEN(setting_names::installment_check, "No", "No", CMP.Cpto_K.view());
  Loc.CuotasAtrasadas = functions::VARCPTGEN(setting_names::overdue_installments, "No", "No", CMP.Cpto_K.view());

  if (tracing(Loc)) {
    std::string line = employee_items();
    add_trace_item(line, " Msp:VerificaPag ", Loc.VerificaPag.view());
    add_trace_item(line, " CMP:Cpto_K concepto capital ", CMP.Cpto_K.view());
    add_trace_item(line, " CMP:Cpto_I ", CMP.Cpto_I.view());
    add_trace_item(line, " Msp:CuotasAtrasadas ", Loc.CuotasAtrasadas.view());
    write_trace_line(line);
  }

  Loc.nrocuotas = 1;

  // With installment verification on, a loan with no installment due in the
  // period deducts nothing at all: no capital, no interest, no charge.
  if (runtime::clipped_upper_is(Loc.VerificaPag.view(), "S")) {
    installment_due_check(Loc);
    if (tracing(Loc)) {
      std::string line;
      add_trace_item(line, " PAGAR# ", int_text(Loc.PAGAR));
      write_trace_line(line);
    }
    if (Loc.PAGAR == 0) return;
  }

  // The installment, limited by the balance and by what the ledger records.
  Loc.CuotaK = MSP.Cuota;
  Loc.SldTtl = functions::O_SLDMSP(CMP.Cpto_K.view(), MSP.N_Prestamo.view());
  if (Loc.SldTtl < Loc.CuotaK) Loc.CuotaK = Loc.SldTtl;

  if (!runtime::is_blank(CMP.Cpto_K.view())) {
    Loc.Pagado = 0;
    ledger_payments_sum(Loc);
    if (Loc.Pagado > Loc.SldTtl - Loc.CuotaK) Loc.CuotaK = Loc.SldTtl - Loc.Pagado;
    if (Loc.CuotaK > 0) append_deduction_row(CMP.Cpto_K.view(), Loc.CuotaK);
  }

  // Interest, in the modes "A" and "V" as stored (no case folding).  The
  // balance-rate methods may lower CuotaK here; the capital row already
  // appended keeps its amount.
  Loc.VlrInt = 0;
  const std::string_view mode = MSP.Pag_Interes.view();
  if (!runtime::is_blank(CMP.Cpto_I.view()) && (runtime::same_text(mode, "A") || runtime::same_text(mode, "V"))) {
    interest_method_selection(Loc);
    if (Loc.VlrInt > 0) append_deduction_row(CMP.Cpto_I.view(), Loc.VlrInt);
  }

  Loc.VlrAdic = 0;
  if (!runtime::is_blank(CMP.Cpto_Adic.view()) && MSP.Prc_Adic > 0) {
    additional_charge(Loc);
    if (Loc.VlrAdic > 0) append_deduction_row(CMP.Cpto_Adic.view(), Loc.VlrAdic);
  }
}
