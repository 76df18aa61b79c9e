/*
 * Streams the loans, each joined to its concept set, through a cursor held on the server. The
 * constructor declares it, next() fetches a batch when the last one is used up and hands out one
 * admitted loan per call, read() turns the current row into a LoanInput, and the destructor closes
 * the cursor. batch_, row_ and exhausted_ keep the position between calls. The cursor is declared
 * without WITH HOLD, so the connection must be in a transaction that stays open until the last
 * call of next().
 */
#include "host/postgres_loan_cursor.h"

#include "host/postgres_row_reader.h"
#include "host/postgres_statement.h"

namespace host {

namespace {

// Rows fetched at a time: few round trips, little memory.
constexpr int batch_rows = 1000;

// The employee narrowing goes into the statement so that the key's index
// finds that employee's loans; LoanFilter::admits has the last word.
constexpr const char* loans_sql =
    "SELECT MSP.EMPLEADO, MSP.N_PRESTAMO, MSP.CMP_ID, MSP.F_INICIO, MSP.VLR_BASE, MSP.AMORTIZACION, "
    "MSP.PAG_INTERES, MSP.I, MSP.PER_I, MSP.F_ULT_DSCTO, MSP.F_ULT_INT, MSP.CUOTA, MSP.PRC_ADIC, MSP.TP_DIAS, "
    "CMP.ID, CMP.CPTO_K, CMP.CPTO_I, CMP.VLR_I_EXC, CMP.CPTO_ADIC, CMP.VLR_MIN_ADIC "
    "FROM MSP LEFT JOIN CMP ON CMP.ID = MSP.CMP_ID "
    "WHERE $1::text IS NULL OR MSP.EMPLEADO = $1::text "
    "ORDER BY MSP.EMPLEADO COLLATE \"C\", MSP.N_PRESTAMO COLLATE \"C\"";

// Positions in the select list of loans_sql: a column added or moved there has to be added or
// moved here too. CMP_FOUND_ID (14) is CMP.ID, which is NULL when the left join found no concept
// set.
enum Column {
  EMPLEADO, N_PRESTAMO, CMP_ID, F_INICIO, VLR_BASE, AMORTIZACION, PAG_INTERES, I, PER_I, F_ULT_DSCTO, F_ULT_INT,
  CUOTA, PRC_ADIC, TP_DIAS, CMP_FOUND_ID, CPTO_K, CPTO_I, VLR_I_EXC, CPTO_ADIC, VLR_MIN_ADIC
};

}  // namespace

PostgresLoanCursor::PostgresLoanCursor(PGconn* connection, const LoanFilter& filter, std::string name)
    : conn_(connection), filter_(filter), name_(std::move(name)) {
  PostgresParameters employee;
  employee.optional_text(filter.employee);
  // A cursor's name cannot be a statement parameter, so name_ is joined into the text, here and in
  // FETCH and CLOSE, and has to be a plain identifier.
  exec_with_parameters(conn_, "DECLARE " + name_ + " NO SCROLL CURSOR FOR " + loans_sql, employee,
                       "reading the loans of MSP");
}

PostgresLoanCursor::~PostgresLoanCursor() {
  // In a transaction that has already failed the close fails too, and the
  // rollback closes the cursor anyway.
  outside::PostgresResult closed(PQexec(conn_, ("CLOSE " + name_).c_str()));
}

// Rows the filter refuses are read and skipped in the loop. After a false return, `loan` may still
// hold such a row and must not be used.
bool PostgresLoanCursor::next(LoanInput& loan) {
  for (;;) {
    if (!batch_ || row_ >= PQntuples(batch_.get())) {
      if (exhausted_) return false;
      batch_ = exec_statement(conn_, "FETCH " + std::to_string(batch_rows) + " FROM " + name_,
                              "reading the loans of MSP");
      row_ = 0;
      // A short batch is the last one: 2500 rows come as 1000, 1000 and 500, with no fourth fetch.
      // Exactly 2000 rows need a third, empty fetch, which the next line handles.
      exhausted_ = PQntuples(batch_.get()) < batch_rows;
      if (PQntuples(batch_.get()) == 0) return false;
    }
    read(loan);
    ++row_;
    if (filter_.admits(loan.employee)) return true;
  }
}

void PostgresLoanCursor::read(LoanInput& loan) {
  // The caller may pass the same LoanInput for each loan, so whatever the previous row left is
  // cleared first.
  loan.problems.clear();
  loan.msp = MSPRecord{};
  loan.cmp = CMPRecord{};
  PostgresRowReader row(batch_.get(), row_, loan.problems);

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

  // This test comes before the one on CMP_FOUND_ID because a NULL MSP.CMP_ID joins to nothing and
  // leaves both NULL. In either case cmp keeps its defaults and the loan still goes to the caller,
  // with the problem noted.
  if (row.is_null(CMP_ID)) {
    loan.problems.push_back("MSP.CMP_ID is NULL: the loan has no concept set");
    return;
  }
  if (row.is_null(CMP_FOUND_ID)) {
    loan.problems.push_back("the concept set " + quoted_text(row.text(CMP_ID)) + " of MSP.CMP_ID is not in CMP");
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
