#include "host/store/sqlite/payroll_loader.h"

#include <stdexcept>
#include <string>

#include "outside/runtime/day_numbers.h"

namespace host {

namespace {

// A date field as ISO text (copied: the text is a temporary); no date as NULL.
void date(sqlite3_stmt* s, int index, DateField field) {
  const std::int64_t day = runtime::day_number(field);
  if (day <= 0)
    sqlite3_bind_null(s, index);
  else
    bind_sqlite_text(s, index, runtime::iso_date(day));
}

}  // namespace

SqlitePayrollLoader::SqlitePayrollLoader(sqlite3* db) : db_(db) {
  exec_sqlite(db_, "BEGIN IMMEDIATE");
  open_ = true;
  try {
    prepare_inserts();
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void SqlitePayrollLoader::prepare_inserts() {
  loan_ = prepare_sqlite(db_,
                         "INSERT INTO MSP (EMPLEADO, N_PRESTAMO, CMP_ID, F_INICIO, VLR_BASE, AMORTIZACION, "
                         "PAG_INTERES, I, PER_I, F_ULT_DSCTO, F_ULT_INT, CUOTA, PRC_ADIC, TP_DIAS) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
  concept_set_ = prepare_sqlite(
      db_, "INSERT INTO CMP (ID, CPTO_K, CPTO_I, VLR_I_EXC, CPTO_ADIC, VLR_MIN_ADIC) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  period_ = prepare_sqlite(db_, "INSERT INTO CPR (ID, F_INI, F_FIN) VALUES (?1, ?2, ?3)");
  payroll_type_ = prepare_sqlite(db_, "INSERT INTO TNM (ID, DIV_ADIC, FAC_ADIC, DIAS_MAX) VALUES (?1, ?2, ?3, ?4)");
  ledger_ = prepare_sqlite(
      db_, "INSERT INTO LIB (EMPLEADO, N_PRESTAMO, FECHA, VALOR, VLR_DESC, REF) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  setting_ = prepare_sqlite(db_, "INSERT INTO SETTINGS (CONCEPT, NAME, VALUE) VALUES (?1, ?2, ?3)");
  switch_ = prepare_sqlite(db_, "INSERT INTO SWITCHES (NAME, VALUE) VALUES (?1, ?2)");
  balance_ = prepare_sqlite(db_, "INSERT INTO BALANCES (CONCEPT, N_PRESTAMO, BALANCE) VALUES (?1, ?2, ?3)");
}

SqlitePayrollLoader::~SqlitePayrollLoader() {
  if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqlitePayrollLoader::step(sqlite3_stmt* s, const char* table) {
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  if (rc != SQLITE_DONE) throw StoreError(std::string("cannot add a row to ") + table + ": " + sqlite3_errmsg(db_));
}

void SqlitePayrollLoader::add_loan(const MSPRecord& m, std::string_view concept_set_id) {
  sqlite3_stmt* s = loan_.get();
  bind_sqlite_text(s, 1, m.EMPLEADO.view());
  bind_sqlite_text(s, 2, m.N_Prestamo.view());
  bind_sqlite_text(s, 3, concept_set_id);
  date(s, 4, m.F_Inicio);
  sqlite3_bind_double(s, 5, m.Vlr_Base);
  sqlite3_bind_int(s, 6, m.Amortizacion);
  bind_sqlite_text(s, 7, m.Pag_Interes.view());
  sqlite3_bind_double(s, 8, m.I);
  sqlite3_bind_int(s, 9, m.Per_I);
  date(s, 10, m.F_Ult_Dscto);
  date(s, 11, m.F_Ult_Int);
  sqlite3_bind_double(s, 12, m.Cuota);
  sqlite3_bind_double(s, 13, m.Prc_Adic);
  bind_sqlite_text(s, 14, m.Tp_Dias.view());
  step(s, "MSP");
}

void SqlitePayrollLoader::add_concept_set(std::string_view id, const CMPRecord& c) {
  sqlite3_stmt* s = concept_set_.get();
  bind_sqlite_text(s, 1, id);
  bind_sqlite_text(s, 2, c.Cpto_K.view());
  bind_sqlite_text(s, 3, c.Cpto_I.view());
  sqlite3_bind_double(s, 4, c.Vlr_I_Exc);
  bind_sqlite_text(s, 5, c.Cpto_Adic.view());
  sqlite3_bind_double(s, 6, c.Vlr_Min_Adic);
  step(s, "CMP");
}

void SqlitePayrollLoader::add_period(std::string_view id, const CPRRecord& c) {
  sqlite3_stmt* s = period_.get();
  bind_sqlite_text(s, 1, id);
  date(s, 2, c.F_Ini);
  date(s, 3, c.F_Fin);
  step(s, "CPR");
}

void SqlitePayrollLoader::add_payroll_type(std::string_view id, const TNMRecord& t) {
  sqlite3_stmt* s = payroll_type_.get();
  bind_sqlite_text(s, 1, id);
  sqlite3_bind_double(s, 2, t.Div_Adic);
  sqlite3_bind_double(s, 3, t.Fac_Adic);
  sqlite3_bind_double(s, 4, t.Dias_Max);
  step(s, "TNM");
}

void SqlitePayrollLoader::add_ledger_row(const LedgerRow& r) {
  sqlite3_stmt* s = ledger_.get();
  bind_sqlite_text(s, 1, r.EMPLEADO);
  bind_sqlite_text(s, 2, r.N_Prestamo);
  if (r.FECHA) bind_sqlite_text(s, 3, *r.FECHA);
  sqlite3_bind_double(s, 4, r.Valor);
  sqlite3_bind_double(s, 5, r.Vlr_Desc);
  bind_sqlite_text(s, 6, r.Ref);
  step(s, "LIB");
}

void SqlitePayrollLoader::add_setting(const SettingRow& r) {
  sqlite3_stmt* s = setting_.get();
  bind_sqlite_text(s, 1, r.concept_code);
  bind_sqlite_text(s, 2, r.name);
  bind_sqlite_text(s, 3, r.value);
  step(s, "SETTINGS");
}

void SqlitePayrollLoader::add_switch(const SwitchRow& r) {
  sqlite3_stmt* s = switch_.get();
  bind_sqlite_text(s, 1, r.name);
  bind_sqlite_text(s, 2, r.value);
  step(s, "SWITCHES");
}

void SqlitePayrollLoader::add_balance(const BalanceRow& r) {
  sqlite3_stmt* s = balance_.get();
  bind_sqlite_text(s, 1, r.concept_code);
  bind_sqlite_text(s, 2, r.loan);
  sqlite3_bind_double(s, 3, r.balance);
  step(s, "BALANCES");
}

void SqlitePayrollLoader::commit() {
  loan_.reset();
  concept_set_.reset();
  period_.reset();
  payroll_type_.reset();
  ledger_.reset();
  setting_.reset();
  switch_.reset();
  balance_.reset();
  exec_sqlite(db_, "COMMIT");
  open_ = false;
}

}  // namespace host
