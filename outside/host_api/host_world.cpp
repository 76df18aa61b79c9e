#include "outside/host_api/host_world.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "outside/engines/database_argument.h"
#include "outside/engines/postgres/connect.h"
#include "outside/engines/postgres/database.h"
#include "outside/engines/postgres/uri_masking.h"
#include "outside/engines/sqlite/database.h"
#include "outside/engines/sqlite/database_file.h"
#include "outside/engines/sqlite/errors.h"
#include "outside/host_api/api_error.h"
#include "outside/runtime/day_numbers.h"
#include "outside/runtime/file_kind.h"
#include "outside/runtime/quoted_text.h"
#include "outside/runtime/value_checks.h"

namespace {

// The tables the stand-ins read, as the payroll database holds them.
const char* const own_schema =
    "CREATE TABLE SETTINGS (CONCEPT TEXT, NAME TEXT, VALUE TEXT, PRIMARY KEY (CONCEPT, NAME));"
    "CREATE TABLE SWITCHES (NAME TEXT PRIMARY KEY, VALUE TEXT);"
    "CREATE TABLE BALANCES (CONCEPT TEXT, N_PRESTAMO TEXT, BALANCE REAL, PRIMARY KEY (CONCEPT, N_PRESTAMO));";
// Made only for a world with a ledger table; clear() and add_ledger_row() go by the same flag.
const char* const own_ledger_schema =
    "CREATE TABLE LIB (EMPLEADO TEXT, N_PRESTAMO TEXT, FECHA TEXT, VALOR REAL, VLR_DESC REAL, REF TEXT);"
    "CREATE INDEX LIB_LOAN ON LIB (EMPLEADO, N_PRESTAMO, FECHA);";

// SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's string need not outlive the
// call.
void bind_value(sqlite3_stmt* s, int index, const std::string& text) {
  sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}
void bind_value(sqlite3_stmt* s, int index, double real) { sqlite3_bind_double(s, index, real); }
// A parameter left unbound is NULL to SQLite, so nothing needs doing for an absent text.
void bind_value(sqlite3_stmt* s, int index, const std::optional<std::string>& text) {
  if (text) bind_value(s, index, *text);
}

[[noreturn]] void world_error(const std::string& what) { throw outside::ApiError(TARVOS_ERROR_WORLD, what); }

std::string special_file(const char* kind) { return std::string("it is ") + kind + ", not a database file"; }

// A row the payroll database could not hold either: the command refuses it.
void refuse_if(const std::string& refusal) {
  // An empty refusal means the value is accepted.
  if (!refusal.empty()) throw outside::ApiError(TARVOS_ERROR_ARGUMENT, refusal);
}

// Runs one statement on a world's own rows, its parameters ?1, ?2, ... set
// to `values` (a text, a real, or nothing for NULL).
template <typename... Values>
void run(sqlite3* db, const std::string& what, const char* sql, const Values&... values) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
    // After a failed prepare the statement is NULL and finalizing it does nothing, so the
    // connection's message is still the one from the prepare.
    sqlite3_finalize(s);
    world_error(what + " refused: " + sqlite3_errmsg(db));
  }
  // The fold below runs from left to right, so the first value goes to ?1, the second to ?2.
  int index = 0;
  (bind_value(s, ++index, values), ...);
  // An INSERT is finished in one step, with SQLITE_DONE. A second row with the same primary key
  // fails here and becomes a world error.
  const int rc = sqlite3_step(s);
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) world_error(what + " refused: " + sqlite3_errmsg(db));
}

}  // namespace

std::unique_ptr<tarvos_world> tarvos_world::open_database(const std::string& database) {
  std::unique_ptr<tarvos_world> world(new tarvos_world);
  if (outside::engine_of(database) == outside::Engine::postgres) {
    try {
      world->postgres_ = outside::connect_postgres(database);
    } catch (const std::exception& e) {
      world_error(e.what());
    }
    try {
      world->engine_ = std::make_unique<outside::PostgresDatabase>(world->postgres_);
    } catch (const std::exception& e) {
      world_error("cannot use the payroll database " + outside::masked_uri(database) + ": " + e.what());
    }
    return world;
  }
  // A path that is no database would show only at the first look-up of a
  // run: it is found here.  The file is opened without blocking
  // (outside/engines/sqlite/database_file.h), so that a FIFO put at the path
  // meanwhile is refused too rather than waited on for ever.
  const std::string cannot = "cannot open the payroll database " + database + ": ";
  struct stat file {};
  if (::stat(database.c_str(), &file) != 0) world_error(cannot + std::strerror(errno));
  if (!S_ISREG(file.st_mode)) world_error(cannot + special_file(outside::kind_of_special_file(file.st_mode)));
  const outside::DatabaseFileOpening opening =
      outside::open_database_file(database, &world->sqlite_, SQLITE_OPEN_READONLY, nullptr);
  if (opening.special != nullptr) world_error(cannot + special_file(opening.special));
  if (opening.rc != SQLITE_OK) world_error(cannot + sqlite3_errmsg(world->sqlite_));
  sqlite3_stmt* probe = nullptr;
  const int rc = sqlite3_prepare_v2(world->sqlite_, "SELECT count(*) FROM sqlite_schema", -1, &probe, nullptr);
  sqlite3_finalize(probe);
  if (rc == SQLITE_NOTADB) world_error(cannot + "it is not a SQLite database");
  if (rc != SQLITE_OK) world_error(cannot + outside::sqlite_failure(world->sqlite_));
  world->engine_ = std::make_unique<outside::SqliteDatabase>(world->sqlite_);
  return world;
}

std::unique_ptr<tarvos_world> tarvos_world::new_own(bool has_ledger_table) {
  std::unique_ptr<tarvos_world> world(new tarvos_world);
  // This flag is what lets the adding methods and clear() work; open_database leaves it unset.
  world->own_ = true;
  world->has_ledger_table_ = has_ledger_table;
  if (sqlite3_open_v2(":memory:", &world->sqlite_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    world_error("cannot make an in-memory world: out of memory");
  for (const char* sql : {own_schema, has_ledger_table ? own_ledger_schema : ""})
    if (sqlite3_exec(world->sqlite_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      world_error(std::string("cannot make an in-memory world: ") + sqlite3_errmsg(world->sqlite_));
  world->engine_ = std::make_unique<outside::SqliteDatabase>(world->sqlite_);
  return world;
}

tarvos_world::~tarvos_world() {
  // The pointers below may still be null when a factory threw before connecting.
  engine_.reset();  // its statements go before the connection
  if (sqlite_ != nullptr) sqlite3_close_v2(sqlite_);
  if (postgres_ != nullptr) PQfinish(postgres_);
}

// The text completes "cannot add ...", which is why clear() passes "or clear rows".
void tarvos_world::require_own_rows(const char* what) {
  if (!own_)
    throw outside::ApiError(
        TARVOS_ERROR_ARGUMENT,
        std::string("cannot add ") + what + ": the world is the payroll database, not one of the host's own");
}

void tarvos_world::add_setting(const std::string& concept_code, const std::string& name, const std::string& value) {
  require_own_rows("a setting");
  const std::string what =
      "the setting " + outside::shown_text(name) + " of concept " + outside::shown_text(concept_code);
  // Refused before the INSERT, so the host sees an argument error and the table is untouched.
  refuse_if(outside::control_byte_refusal(what + ": VALUE", value));
  run(sqlite_, what, "INSERT INTO SETTINGS (CONCEPT, NAME, VALUE) VALUES (?1, ?2, ?3)", concept_code, name, value);
}

void tarvos_world::add_switch(const std::string& name, const std::string& value) {
  require_own_rows("a switch");
  run(sqlite_, "the switch " + outside::shown_text(name), "INSERT INTO SWITCHES (NAME, VALUE) VALUES (?1, ?2)", name,
      value);
}

void tarvos_world::add_balance(const std::string& concept_code, const std::string& loan, double balance) {
  require_own_rows("a balance");
  const std::string what =
      "the balance of loan " + outside::shown_text(loan) + " under concept " + outside::shown_text(concept_code);
  // The description doubles as the start of the refusal and of any SQLite error, so both name the
  // loan and the concept.
  refuse_if(outside::real_refusal(what + ": BALANCE", balance));
  run(sqlite_, what, "INSERT INTO BALANCES (CONCEPT, N_PRESTAMO, BALANCE) VALUES (?1, ?2, ?3)", concept_code, loan,
      balance);
}

void tarvos_world::add_ledger_row(const std::string& employee, const std::string& loan, const char* iso_date,
                                  double amount, double discount, const std::string& reference) {
  require_own_rows("a ledger row");
  const std::string what =
      "the ledger row of loan " + outside::shown_text(loan) + " of employee " + outside::shown_text(employee);
  // Asked before the values are checked: without the LIB table the INSERT would fail as a world
  // error instead of an argument error.
  if (!has_ledger_table_)
    throw outside::ApiError(TARVOS_ERROR_ARGUMENT, "cannot add " + what + ": the world has no ledger table");
  refuse_if(outside::real_refusal(what + ": VALOR", amount));
  refuse_if(outside::real_refusal(what + ": VLR_DESC", discount));
  // NULL and empty text both mean no date and are stored as NULL.
  const bool dated = iso_date != nullptr && *iso_date != '\0';
  // Parsing serves only as a check. The text itself is stored, and dates in the form YYYY-MM-DD
  // sort as text in calendar order, which suits the index on FECHA.
  if (dated && !runtime::parse_iso_date(iso_date))
    throw outside::ApiError(TARVOS_ERROR_ARGUMENT, what + ": FECHA " + outside::shown_text(iso_date) +
                                                       " is not a date YYYY-MM-DD from 1801 to 9999");
  run(sqlite_, what,
      "INSERT INTO LIB (EMPLEADO, N_PRESTAMO, FECHA, VALOR, VLR_DESC, REF) VALUES (?1, ?2, ?3, ?4, ?5, ?6)", employee,
      loan, dated ? std::optional<std::string>(iso_date) : std::nullopt, amount, discount, reference);
}

void tarvos_world::clear() {
  require_own_rows("or clear rows");
  // LIB is named only when the world has it, since a DELETE on a missing table would fail. The
  // tables themselves stay, so rows can be added again afterwards.
  const char* sql = has_ledger_table_
                        ? "DELETE FROM SETTINGS; DELETE FROM SWITCHES; DELETE FROM BALANCES; DELETE FROM LIB;"
                        : "DELETE FROM SETTINGS; DELETE FROM SWITCHES; DELETE FROM BALANCES;";
  if (sqlite3_exec(sqlite_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    world_error(std::string("cannot clear the world: ") + sqlite3_errmsg(sqlite_));
}
