#include "host/store/postgres/payroll_loader.h"

#include <string>

#include "outside/runtime/day_numbers.h"

namespace host {

namespace {

// A date field as ISO text; no date as NULL.
void date(PostgresParameters& p, DateField field) {
  const std::int64_t day = runtime::day_number(field);
  if (day <= 0)
    p.null();
  else
    p.iso_date(runtime::iso_date(day));
}

}  // namespace

PostgresPayrollLoader::PostgresPayrollLoader(PGconn* connection) : conn_(connection) {
  exec_statement(conn_, "BEGIN", "cannot fill the payroll");
  open_ = true;
}

PostgresPayrollLoader::~PostgresPayrollLoader() {
  if (open_ && PQstatus(conn_) == CONNECTION_OK) outside::PostgresResult(PQexec(conn_, "ROLLBACK"));
}

void PostgresPayrollLoader::insert(const char* table, const char* sql, const PostgresParameters& values) {
  exec_with_parameters(conn_, sql, values, std::string("cannot add a row to ") + table);
}

void PostgresPayrollLoader::add_loan(const MSPRecord& m, std::string_view concept_set_id) {
  PostgresParameters p;
  p.text(m.EMPLEADO.view());
  p.text(m.N_Prestamo.view());
  p.text(concept_set_id);
  date(p, m.F_Inicio);
  p.real(m.Vlr_Base);
  p.integer(m.Amortizacion);
  p.text(m.Pag_Interes.view());
  p.real(m.I);
  p.integer(m.Per_I);
  date(p, m.F_Ult_Dscto);
  date(p, m.F_Ult_Int);
  p.real(m.Cuota);
  p.real(m.Prc_Adic);
  p.text(m.Tp_Dias.view());
  insert("MSP",
         "INSERT INTO MSP (EMPLEADO, N_PRESTAMO, CMP_ID, F_INICIO, VLR_BASE, AMORTIZACION, PAG_INTERES, I, PER_I, "
         "F_ULT_DSCTO, F_ULT_INT, CUOTA, PRC_ADIC, TP_DIAS) "
         "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14)",
         p);
}

void PostgresPayrollLoader::add_concept_set(std::string_view id, const CMPRecord& c) {
  PostgresParameters p;
  p.text(id);
  p.text(c.Cpto_K.view());
  p.text(c.Cpto_I.view());
  p.real(c.Vlr_I_Exc);
  p.text(c.Cpto_Adic.view());
  p.real(c.Vlr_Min_Adic);
  insert("CMP",
         "INSERT INTO CMP (ID, CPTO_K, CPTO_I, VLR_I_EXC, CPTO_ADIC, VLR_MIN_ADIC) VALUES ($1, $2, $3, $4, $5, $6)", p);
}

void PostgresPayrollLoader::add_period(std::string_view id, const CPRRecord& c) {
  PostgresParameters p;
  p.text(id);
  date(p, c.F_Ini);
  date(p, c.F_Fin);
  insert("CPR", "INSERT INTO CPR (ID, F_INI, F_FIN) VALUES ($1, $2, $3)", p);
}

void PostgresPayrollLoader::add_payroll_type(std::string_view id, const TNMRecord& t) {
  PostgresParameters p;
  p.text(id);
  p.real(t.Div_Adic);
  p.real(t.Fac_Adic);
  p.real(t.Dias_Max);
  insert("TNM", "INSERT INTO TNM (ID, DIV_ADIC, FAC_ADIC, DIAS_MAX) VALUES ($1, $2, $3, $4)", p);
}

void PostgresPayrollLoader::add_ledger_row(const LedgerRow& r) {
  PostgresParameters p;
  p.text(r.EMPLEADO);
  p.text(r.N_Prestamo);
  if (r.FECHA)
    p.iso_date(*r.FECHA);
  else
    p.null();
  p.real(r.Valor);
  p.real(r.Vlr_Desc);
  p.text(r.Ref);
  insert("LIB", "INSERT INTO LIB (EMPLEADO, N_PRESTAMO, FECHA, VALOR, VLR_DESC, REF) VALUES ($1, $2, $3, $4, $5, $6)",
         p);
}

void PostgresPayrollLoader::add_setting(const SettingRow& r) {
  PostgresParameters p;
  p.text(r.concept_code);
  p.text(r.name);
  p.text(r.value);
  insert("SETTINGS", "INSERT INTO SETTINGS (CONCEPT, NAME, VALUE) VALUES ($1, $2, $3)", p);
}

void PostgresPayrollLoader::add_switch(const SwitchRow& r) {
  PostgresParameters p;
  p.text(r.name);
  p.text(r.value);
  insert("SWITCHES", "INSERT INTO SWITCHES (NAME, VALUE) VALUES ($1, $2)", p);
}

void PostgresPayrollLoader::add_balance(const BalanceRow& r) {
  PostgresParameters p;
  p.text(r.concept_code);
  p.text(r.loan);
  p.real(r.balance);
  insert("BALANCES", "INSERT INTO BALANCES (CONCEPT, N_PRESTAMO, BALANCE) VALUES ($1, $2, $3)", p);
}

void PostgresPayrollLoader::commit() {
  const outside::PostgresResult result = exec_statement(conn_, "COMMIT", "cannot fill the payroll");
  open_ = false;
}

}  // namespace host
