// A loan of MSP joined with its concept set from CMP, as both engines select
// it: the column list, the columns' places, and the reading of one row into
// a LoanInput, which the SQLite and PostgreSQL row readers share.
#pragma once

#include "host/store/field_checks.h"
#include "host/store/payroll_store.h"

namespace host {

// The select list; CMP.ID is NULL when the loan's concept set is not in CMP.
inline constexpr const char* loan_row_columns =
    "MSP.EMPLEADO, MSP.N_PRESTAMO, MSP.CMP_ID, MSP.F_INICIO, MSP.VLR_BASE, MSP.AMORTIZACION, "
    "MSP.PAG_INTERES, MSP.I, MSP.PER_I, MSP.F_ULT_DSCTO, MSP.F_ULT_INT, MSP.CUOTA, MSP.PRC_ADIC, MSP.TP_DIAS, "
    "CMP.ID, CMP.CPTO_K, CMP.CPTO_I, CMP.VLR_I_EXC, CMP.CPTO_ADIC, CMP.VLR_MIN_ADIC";

// The places of the select list's columns.
namespace loan_row_column {
enum : int {
  EMPLEADO,
  N_PRESTAMO,
  CMP_ID,
  F_INICIO,
  VLR_BASE,
  AMORTIZACION,
  PAG_INTERES,
  I,
  PER_I,
  F_ULT_DSCTO,
  F_ULT_INT,
  CUOTA,
  PRC_ADIC,
  TP_DIAS,
  CMP_FOUND_ID,
  CPTO_K,
  CPTO_I,
  VLR_I_EXC,
  CPTO_ADIC,
  VLR_MIN_ADIC
};
}  // namespace loan_row_column

// Reads the current row into `loan` (whose records and problems start
// afresh) through an engine's row reader (SqliteRowReader, PostgresRowReader),
// which notes every value that cannot go into its field among the problems.
template <typename RowReader>
void read_loan_row(RowReader& row, LoanInput& loan) {
  using namespace loan_row_column;
  loan.msp = MSPRecord{};
  loan.cmp = CMPRecord{};
  MSPRecord& msp = loan.msp;
  loan.employee = row.key_field(msp.EMPLEADO, EMPLEADO, "MSP.EMPLEADO", "the loan has no employee code");
  loan.loan = row.key_field(msp.N_Prestamo, N_PRESTAMO, "MSP.N_PRESTAMO", "the loan has no loan number");
  row.date_field(msp.F_Inicio, F_INICIO, "MSP.F_INICIO");
  row.real_field(msp.Vlr_Base, VLR_BASE, "MSP.VLR_BASE");
  row.int32_field(msp.Amortizacion, AMORTIZACION, "MSP.AMORTIZACION");
  row.code_field(msp.Pag_Interes, PAG_INTERES, "MSP.PAG_INTERES");
  row.real_field(msp.I, I, "MSP.I");
  row.int32_field(msp.Per_I, PER_I, "MSP.PER_I");
  row.date_field(msp.F_Ult_Dscto, F_ULT_DSCTO, "MSP.F_ULT_DSCTO");
  row.date_field(msp.F_Ult_Int, F_ULT_INT, "MSP.F_ULT_INT");
  row.real_field(msp.Cuota, CUOTA, "MSP.CUOTA");
  row.real_field(msp.Prc_Adic, PRC_ADIC, "MSP.PRC_ADIC");
  row.text_field(msp.Tp_Dias, TP_DIAS, "MSP.TP_DIAS");

  if (row.is_null(CMP_ID)) {
    loan.problems.push_back("MSP.CMP_ID is NULL: the loan has no concept set");
    return;
  }
  if (row.is_null(CMP_FOUND_ID)) {
    loan.problems.push_back("the concept set " + quoted_text(row.text_or_empty(CMP_ID, "MSP.CMP_ID")) +
                            " of MSP.CMP_ID is not in CMP");
    return;
  }
  CMPRecord& cmp = loan.cmp;
  row.code_field(cmp.Cpto_K, CPTO_K, "CMP.CPTO_K");
  row.code_field(cmp.Cpto_I, CPTO_I, "CMP.CPTO_I");
  row.real_field(cmp.Vlr_I_Exc, VLR_I_EXC, "CMP.VLR_I_EXC");
  row.code_field(cmp.Cpto_Adic, CPTO_ADIC, "CMP.CPTO_ADIC");
  row.real_field(cmp.Vlr_Min_Adic, VLR_MIN_ADIC, "CMP.VLR_MIN_ADIC");
}

}  // namespace host
