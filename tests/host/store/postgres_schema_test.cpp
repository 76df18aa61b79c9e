// The payroll tables on PostgreSQL are the SQLite tables: the same columns
// in the same order, dates as DATE, reals as double precision; made again
// over existing tables without an error or a notice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "host/store/postgres/schema.h"
#include "host/store/sqlite/connection.h"
#include "host/store/sqlite/schema.h"
#include "outside/engines/postgres/result.h"
#include "postgres_world.h"

namespace {

struct Column {
  std::string table, name, type;
  bool operator==(const Column&) const = default;
};

void PrintTo(const Column& c, std::ostream* os) { *os << c.table << "." << c.name << " " << c.type; }

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The columns SQLite's schema makes, with the type PostgreSQL must give each.
std::vector<Column> sqlite_columns_as_postgres_types() {
  const std::set<std::string> dates = {"F_INICIO", "F_ULT_DSCTO", "F_ULT_INT", "F_INI", "F_FIN", "FECHA"};
  host::SqliteConnection db = host::open_sqlite(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  host::exec_sqlite(db.get(), host::sqlite_schema);
  host::SqliteStatement columns =
      host::prepare_sqlite(db.get(),
                           "SELECT m.name, c.name, c.type FROM sqlite_master m, pragma_table_info(m.name) c "
                           "WHERE m.type = 'table' ORDER BY m.name, c.cid");
  std::vector<Column> out;
  while (sqlite3_step(columns.get()) == SQLITE_ROW) {
    Column c{upper(reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), 0))),
             upper(reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), 1))),
             reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), 2))};
    if (c.type == "REAL")
      c.type = "double precision";
    else if (c.type == "INTEGER")
      c.type = "integer";
    else
      c.type = dates.count(c.name) ? "date" : "text";
    out.push_back(c);
  }
  return out;
}

std::vector<Column> postgres_columns(PGconn* conn) {
  // Read from the catalog of this schema alone: information_schema looks at
  // every relation, and tests running beside this one drop theirs meanwhile.
  outside::PostgresResult result(
      PQexec(conn,
             "SELECT upper(c.relname), upper(a.attname), format_type(a.atttypid, a.atttypmod) "
             "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
             "WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind = 'r' "
             "AND a.attnum > 0 AND NOT a.attisdropped "
             "ORDER BY upper(c.relname) COLLATE \"C\", a.attnum"));
  std::vector<Column> out;
  for (int i = 0; i < PQntuples(result.get()); ++i)
    out.push_back({PQgetvalue(result.get(), i, 0), PQgetvalue(result.get(), i, 1), PQgetvalue(result.get(), i, 2)});
  return out;
}

void count_notice(void* count, const PGresult*) { ++*static_cast<int*>(count); }

TEST(PostgresSchema, HasTheColumnsOfTheSqliteTablesWithTheirPostgresTypes) {
  test_support::PostgresTestSchema schema;
  EXPECT_EQ(postgres_columns(schema.admin_connection()), sqlite_columns_as_postgres_types());
  // The definition is asked of this schema's index alone: pg_indexes would
  // build the definition of every index, some dropped meanwhile by other tests.
  EXPECT_THAT(schema.scalar("SELECT pg_get_indexdef(c.oid) FROM pg_class c "
                            "WHERE c.relnamespace = current_schema()::regnamespace "
                            "AND c.relkind = 'i' AND c.relname = 'lib_loan'"),
              testing::EndsWith("(empleado, n_prestamo, fecha)"));
}

TEST(PostgresSchema, MadeAgainOverExistingTablesQuietly) {
  test_support::PostgresTestSchema schema;
  host::exec_postgres(schema.admin_connection(), "RESET client_min_messages");
  int notices = 0;
  PQsetNoticeReceiver(schema.admin_connection(), count_notice, &notices);
  EXPECT_NO_THROW(host::exec_postgres(schema.admin_connection(), host::postgres_schema));
  EXPECT_EQ(notices, 0);
}

}  // namespace
