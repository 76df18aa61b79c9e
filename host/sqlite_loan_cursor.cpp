#include "host/sqlite_loan_cursor.h"

#include "host/sqlite_errors.h"
#include "host/sqlite_row_reader.h"

namespace host {

namespace {

// The employee narrowing goes into the statement so that the key's index
// finds that employee's loans; LoanFilter::admits has the last word.
constexpr const char* loans_sql =
    "SELECT MSP.EMPLEADO, MSP.N_PRESTAMO, MSP.CMP_ID, MSP.F_INICIO, MSP.VLR_BASE, MSP.AMORTIZACION, "
    "MSP.PAG_INTERES, MSP.I, MSP.PER_I, MSP.F_ULT_DSCTO, MSP.F_ULT_INT, MSP.CUOTA, MSP.PRC_ADIC, MSP.TP_DIAS, "
    "CMP.ID, CMP.CPTO_K, CMP.CPTO_I, CMP.VLR_I_EXC, CMP.CPTO_ADIC, CMP.VLR_MIN_ADIC "
    "FROM MSP LEFT JOIN CMP ON CMP.ID = MSP.CMP_ID "
    "WHERE ?1 IS NULL OR MSP.EMPLEADO = ?1 "
    "ORDER BY MSP.EMPLEADO, MSP.N_PRESTAMO";

enum Column {
  EMPLEADO, N_PRESTAMO, CMP_ID, F_INICIO, VLR_BASE, AMORTIZACION, PAG_INTERES, I, PER_I, F_ULT_DSCTO, F_ULT_INT,
  CUOTA, PRC_ADIC, TP_DIAS, CMP_FOUND_ID, CPTO_K, CPTO_I, VLR_I_EXC, CPTO_ADIC, VLR_MIN_ADIC
};

}  // namespace

SqliteLoanCursor::SqliteLoanCursor(sqlite3* db, const LoanFilter& filter)
    : db_(db), filter_(filter), rows_(prepare_sqlite(db, loans_sql)) {
  if (filter.employee)
    sqlite3_bind_text(rows_.get(), 1, filter.employee->data(), static_cast<int>(filter.employee->size()),
                      SQLITE_TRANSIENT);
}

bool SqliteLoanCursor::next(LoanInput& loan) {
  for (;;) {
    const int rc = sqlite3_step(rows_.get());
    if (rc == SQLITE_DONE) return false;
    if (rc != SQLITE_ROW) throw StoreError("reading the loans of MSP: " + sqlite_failure(db_));
    read(loan);
    if (filter_.admits(loan.employee)) return true;
  }
}

void SqliteLoanCursor::read(LoanInput& loan) {
  loan.problems.clear();
  loan.msp = MSPRecord{};
  loan.cmp = CMPRecord{};
  SqliteRowReader row(rows_.get(), loan.problems);

  MSPRecord& msp = loan.msp;
  loan.employee = row.key_field(msp.EMPLEADO, EMPLEADO, "MSP.EMPLEADO", "the loan has no employee code");
  loan.loan = row.key_field(msp.N_Prestamo, N_PRESTAMO, "MSP.N_PRESTAMO", "the loan has no loan number");
  row.date_field(msp.F_Inicio, F_INICIO, "MSP.F_INICIO");
  row.real_field(msp.Vlr_Base, VLR_BASE, "MSP.VLR_BASE");
  row.int32_field(msp.Amortizacion, AMORTIZACION, "MSP.AMORTIZACION");
  row.text_field(msp.Pag_Interes, PAG_INTERES, "MSP.PAG_INTERES");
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
    loan.problems.push_back("the concept set " + quoted_text(row.text(CMP_ID, "MSP.CMP_ID").value_or("")) +
                            " of MSP.CMP_ID is not in CMP");
    return;
  }
  CMPRecord& cmp = loan.cmp;
  row.text_field(cmp.Cpto_K, CPTO_K, "CMP.CPTO_K");
  row.text_field(cmp.Cpto_I, CPTO_I, "CMP.CPTO_I");
  row.real_field(cmp.Vlr_I_Exc, VLR_I_EXC, "CMP.VLR_I_EXC");
  row.text_field(cmp.Cpto_Adic, CPTO_ADIC, "CMP.CPTO_ADIC");
  row.real_field(cmp.Vlr_Min_Adic, VLR_MIN_ADIC, "CMP.VLR_MIN_ADIC");
}

}  // namespace host
