/*
 * Loads a test's settings, switches, balances and optional ledger into either engine through one
 * shared routine. world_of takes them from a loan case; load_sqlite and PostgresTestSchema::load
 * then each hand load_world a way to run a statement and a way to insert, so both engines get the
 * same rows in the same order. PostgresTestSchema works with two sessions: the schema's own makes
 * and fills the tables, while engine_ has its own settings and can be terminated from the first.
 */
#include "postgres_world.h"

#include <endian.h>

#include <bit>
#include <cstdint>
#include <stdexcept>

#include "host/store/postgres/schema.h"
#include "host/store/sqlite/connection.h"
#include "outside/engines/postgres/errors.h"
#include "outside/engines/postgres/result.h"

namespace test_support {

namespace {

constexpr Oid float8_type = 701;

// One value of a PostgreSQL insert: text, or a real sent in binary so that
// it reaches the table exactly, whatever the session's settings.
struct Parameter {
  std::optional<std::string> text;
  std::optional<double> real;
  // Tells a null real from a null text, as both optionals are empty in either case; a null real is
  // still sent typed as float8.
  bool is_real = false;
  // The bytes sent for a real, kept in the parameter itself so that they outlive the loop that
  // points at them.
  std::uint64_t big_endian = 0;
};

Parameter text_parameter(const std::optional<std::string>& value) { return {value, std::nullopt, false}; }
Parameter real_parameter(const std::optional<double>& value) { return {std::nullopt, value, true}; }

void insert_postgres(PGconn* conn, const char* sql, std::vector<Parameter> parameters) {
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  std::vector<Oid> types;
  // Iterates by reference over the function's own copy: the pointers collected here lead into
  // these elements and must hold until PQexecParams returns.
  for (Parameter& p : parameters) {
    if (p.is_real) {
      // The 0 only fills the bytes of a null real; the null pointer on the next line is what makes
      // it NULL.
      p.big_endian = htobe64(std::bit_cast<std::uint64_t>(p.real.value_or(0)));
      values.push_back(p.real ? reinterpret_cast<const char*>(&p.big_endian) : nullptr);
      lengths.push_back(8);
      formats.push_back(1);
      types.push_back(float8_type);
    } else {
      values.push_back(p.text ? p.text->c_str() : nullptr);
      lengths.push_back(0);
      formats.push_back(0);
      types.push_back(0);
    }
  }
  outside::PostgresResult result(PQexecParams(conn, sql, static_cast<int>(values.size()), types.data(), values.data(),
                                              lengths.data(), formats.data(), 0));
  if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
    throw std::runtime_error(std::string(sql) + ": " + outside::failure_text(conn, result.get()));
}

// Prepared anew for each row: a test's world holds a few rows.
void insert_sqlite(sqlite3* db, const char* sql, const std::vector<Parameter>& parameters) {
  // SQLite reads $1 as a parameter name, numbered in order of appearance.
  host::SqliteStatement s = host::prepare_sqlite(db, sql);
  // Bind positions start at 1, so parameters[0] goes to $1. This holds because the inserts below
  // use $1, $2 and so on in rising order.
  for (int i = 0; i < static_cast<int>(parameters.size()); ++i) {
    const Parameter& p = parameters[i];
    if (p.is_real && p.real)
      sqlite3_bind_double(s.get(), i + 1, *p.real);
    else if (!p.is_real && p.text)
      sqlite3_bind_text(s.get(), i + 1, p.text->data(), static_cast<int>(p.text->size()), SQLITE_TRANSIENT);
    else
      sqlite3_bind_null(s.get(), i + 1);
  }
  // An insert yields no rows, so SQLITE_DONE is the one result that means success.
  if (sqlite3_step(s.get()) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

// Both engines accept the $n form, so one text serves both. The order of the columns must match
// the values load_world passes.
constexpr const char* insert_setting = "INSERT INTO SETTINGS (CONCEPT, NAME, VALUE) VALUES ($1, $2, $3)";
constexpr const char* insert_switch = "INSERT INTO SWITCHES (NAME, VALUE) VALUES ($1, $2)";
constexpr const char* insert_balance = "INSERT INTO BALANCES (CONCEPT, N_PRESTAMO, BALANCE) VALUES ($1, $2, $3)";
constexpr const char* insert_ledger =
    "INSERT INTO LIB (EMPLEADO, N_PRESTAMO, FECHA, VALOR, VLR_DESC, REF) VALUES ($1, $2, $3, $4, $5, $6)";

// Loads `world` through `exec` (a statement) and `insert` (an insert with
// its values), on either engine.
template <typename Exec, typename Insert>
void load_world(const World& world, Exec exec, Insert insert) {
  // A world without a ledger has no LIB table at all, which differs from an empty one: queries on
  // it fail. LIB must exist when such a world is loaded, so it cannot be loaded twice into the
  // same tables.
  if (!world.ledger_exists) exec("DROP TABLE LIB");
  for (const auto& r : world.settings)
    insert(insert_setting, {text_parameter(r.concept_code), text_parameter(r.name), text_parameter(r.value)});
  for (const auto& r : world.switches) insert(insert_switch, {text_parameter(r.name), text_parameter(r.value)});
  for (const auto& r : world.balances)
    insert(insert_balance, {text_parameter(r.concept_code), text_parameter(r.loan), real_parameter(r.balance)});
  if (!world.ledger_exists) return;
  for (const auto& r : world.ledger)
    insert(insert_ledger, {text_parameter(r.employee), text_parameter(r.loan), text_parameter(r.date),
                           real_parameter(r.valor), real_parameter(r.vlr_desc), text_parameter(r.ref)});
}

}  // namespace

World world_of(const host::LoanCase& c) {
  World world;
  for (const auto& s : c.settings) world.settings.push_back({s.concept_code, s.name, s.value});
  for (const auto& s : c.switches) world.switches.push_back({s.name, s.value});
  for (const auto& b : c.balances) world.balances.push_back({b.concept_code, b.loan, b.balance});
  // A ledger that is present but empty still counts as existing, so LIB stays, with no rows added.
  world.ledger_exists = c.ledger.has_value();
  if (c.ledger)
    for (const auto& r : *c.ledger)
      world.ledger.push_back({r.EMPLEADO, r.N_Prestamo, r.FECHA, r.Valor, r.Vlr_Desc, r.Ref});
  return world;
}

void load_sqlite(sqlite3* db, const World& world) {
  load_world(
      world, [&](const char* sql) { host::exec_sqlite(db, sql); },
      [&](const char* sql, const std::vector<Parameter>& parameters) { insert_sqlite(db, sql, parameters); });
}

PostgresTestSchema::PostgresTestSchema() : engine_(host::open_postgres(schema_.uri())) {
  // The tables are made through the schema's own connection, which these settings do not touch. In
  // the engine's session backslashes act as escapes in plain string literals, text travels as
  // LATIN1, and a float8 is printed to 15 digits, so 0.1 + 0.2 reads 0.3. Code using that session
  // cannot count on the usual defaults.
  host::exec_postgres(schema_.connection(), host::postgres_schema);
  host::exec_postgres(
      engine_.get(),
      "SET standard_conforming_strings = off; SET client_encoding = 'LATIN1'; SET extra_float_digits = 0");
}

void PostgresTestSchema::load(const World& world) {
  PGconn* conn = schema_.connection();
  load_world(
      world, [&](const char* sql) { host::exec_postgres(conn, sql); },
      [&](const char* sql, std::vector<Parameter> parameters) { insert_postgres(conn, sql, std::move(parameters)); });
}

void PostgresTestSchema::terminate_engine_backend() {
  const std::string pid = std::to_string(PQbackendPID(engine_.get()));
  // With the timeout of 10000 ms the server answers true, sent as "t", only once the backend has
  // really gone. On return the engine's connection is therefore already broken.
  if (scalar("SELECT pg_terminate_backend(" + pid + ", 10000)") != "t")
    throw std::runtime_error("the engine's backend " + pid + " was not terminated");
}

// Insists on exactly one row, so a query that finds nothing throws like one that fails. A NULL
// comes back as an empty string.
std::string PostgresTestSchema::scalar(const std::string& sql) {
  outside::PostgresResult result(PQexec(schema_.connection(), sql.c_str()));
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQntuples(result.get()) != 1)
    throw std::runtime_error(sql + ": " + outside::failure_text(schema_.connection(), result.get()));
  return PQgetvalue(result.get(), 0, 0);
}

}  // namespace test_support
