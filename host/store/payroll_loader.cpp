// The rows a payroll loader adds, for every engine: the columns of each
// table, and the values of a record or a row in their order.  A record's
// columns are its fields, named as the dictionary names them, after the key
// that identifies it or the record it belongs to.
#include <iterator>
#include <string>

#include "host/store/payroll_store.h"
#include "outside/runtime/text_ops.h"

namespace host {

namespace {

using RowValues = PayrollLoader::RowValues;

// A column of a row, and the binding of the row's value in it.
struct RowColumn {
  const char* name;
  void (*bind)(RowValues& values, const void* row);
};

void bind_value(RowValues& values, const std::string& text) { values.text(text); }
void bind_value(RowValues& values, double real) { values.real(real); }
void bind_value(RowValues& values, const std::optional<std::string>& iso_date) { values.iso_date(iso_date); }

template <auto Member>
void bind_member(RowValues& values, const void* row) {
  bind_value(values, static_cast<const outside::record_of<Member>*>(row)->*Member);
}

template <auto Member>
constexpr RowColumn column(const char* name) {
  return {name, &bind_member<Member>};
}

constexpr RowColumn ledger_columns[] = {
    column<&LedgerRow::EMPLEADO>("EMPLEADO"), column<&LedgerRow::N_Prestamo>("N_PRESTAMO"),
    column<&LedgerRow::FECHA>("FECHA"),       column<&LedgerRow::Valor>("VALOR"),
    column<&LedgerRow::Vlr_Desc>("VLR_DESC"), column<&LedgerRow::Ref>("REF")};
constexpr RowColumn setting_columns[] = {column<&SettingRow::concept_code>("CONCEPT"),
                                         column<&SettingRow::name>("NAME"), column<&SettingRow::value>("VALUE")};
constexpr RowColumn switch_columns[] = {column<&SwitchRow::name>("NAME"), column<&SwitchRow::value>("VALUE")};
constexpr RowColumn balance_columns[] = {column<&BalanceRow::concept_code>("CONCEPT"),
                                         column<&BalanceRow::loan>("N_PRESTAMO"),
                                         column<&BalanceRow::balance>("BALANCE")};

// A table the loader fills: a record's (the column of the key given with
// the record, then its fields) or a row's (its columns).
struct LoadedTable {
  const char* name;
  const char* key;
  std::span<const outside::RecordField> fields;
  std::span<const RowColumn> columns;
};

// In the order of PayrollLoader::Table.
constexpr LoadedTable tables[] = {
    {"MSP", "CMP_ID", outside::msp_fields, {}}, {"CMP", "ID", outside::cmp_fields, {}},
    {"CPR", "ID", outside::cpr_fields, {}},     {"TNM", "ID", outside::tnm_fields, {}},
    {"LIB", nullptr, {}, ledger_columns},       {"SETTINGS", nullptr, {}, setting_columns},
    {"SWITCHES", nullptr, {}, switch_columns},  {"BALANCES", nullptr, {}, balance_columns}};

}  // namespace

const char* PayrollLoader::table_name(Table table) { return tables[static_cast<std::size_t>(table)].name; }

std::string PayrollLoader::insert_sql(Table table, char mark) {
  static_assert(std::size(tables) == table_count);
  const LoadedTable& t = tables[static_cast<std::size_t>(table)];
  std::string names;
  std::string values;
  int parameter = 0;
  const auto add = [&](std::string_view name) {
    const char* comma = parameter == 0 ? "" : ", ";
    names += comma;
    names += name;
    values += comma;
    values += mark + std::to_string(++parameter);
  };
  if (t.key != nullptr) add(t.key);
  for (const outside::RecordField& f : t.fields) add(runtime::upper(f.member()));
  for (const RowColumn& c : t.columns) add(c.name);
  return std::string("INSERT INTO ") + t.name + " (" + names + ") VALUES (" + values + ")";
}

void PayrollLoader::add_record(Table table, std::string_view key, const void* record) {
  RowValues& values = row(table);
  values.text(key);
  for (const outside::RecordField& f : tables[static_cast<std::size_t>(table)].fields) {
    switch (f.kind) {
      case outside::FieldKind::text: values.text(f.text(record)); break;
      case outside::FieldKind::real: values.real(f.real(record)); break;
      case outside::FieldKind::int32: values.integer(f.int32(record)); break;
      case outside::FieldKind::date: values.date(f.date(record)); break;
    }
  }
  insert(table);
}

void PayrollLoader::add_row(Table table, const void* row_values) {
  RowValues& values = row(table);
  for (const RowColumn& c : tables[static_cast<std::size_t>(table)].columns) c.bind(values, row_values);
  insert(table);
}

void PayrollLoader::add_loan(const MSPRecord& msp, std::string_view concept_set_id) {
  add_record(Table::loan, concept_set_id, &msp);
}
void PayrollLoader::add_concept_set(std::string_view id, const CMPRecord& cmp) {
  add_record(Table::concept_set, id, &cmp);
}
void PayrollLoader::add_period(std::string_view id, const CPRRecord& cpr) { add_record(Table::period, id, &cpr); }
void PayrollLoader::add_payroll_type(std::string_view id, const TNMRecord& tnm) {
  add_record(Table::payroll_type, id, &tnm);
}
void PayrollLoader::add_ledger_row(const LedgerRow& r) { add_row(Table::ledger, &r); }
void PayrollLoader::add_setting(const SettingRow& r) { add_row(Table::setting, &r); }
void PayrollLoader::add_switch(const SwitchRow& r) { add_row(Table::switches, &r); }
void PayrollLoader::add_balance(const BalanceRow& r) { add_row(Table::balance, &r); }

}  // namespace host
