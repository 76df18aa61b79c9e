// The balance look-ups of a database where no index on the folded keys
// serves and none may be made: through the table's key and the rows whose
// keys are not stored folded, read once, every key finds the row a pass over
// the whole table finds, and the row an index on the folded keys finds: the
// first in the table's order among those whose keys fold to it.  On awkward
// keys of both engines, asked as stored, folded, in lower case and with
// trailing blanks, through the stores' own worker connections.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/store/factory/engine_factory.h"
#include "outside/engines/lock_wait.h"
#include "postgres_payroll.h"

namespace payroll_test {
namespace {

// A BALANCES row in the order it goes into the table; a key of SQL text
// (a literal, NULL, a blob), so that every engine gets what it can hold.
struct StoredBalance {
  const char* concept_sql;
  const char* loan_sql;
  const char* balance_sql;
  bool sqlite_only;
};

const StoredBalance stored_balances[] = {
    {"'K1'", "'L1'", "1", false},    {"'k1'", "'L1'", "2", false},    // a twin after the folded row
    {"'K2 '", "'l2'", "3", false},                                    // a twin before the folded row
    {"'K2'", "'L2'", "4", false},    {"'k3'", "'L3  '", "5", false},  // two twins, no folded row
    {"'K3 '", "'l3'", "6", false},   {"'K4'", "'L4'", "7", false},   {"'k5'", "'l5'", "8", false},
    {"'K6'", "'Ñ6'", "9", false},                                     // a letter beyond ASCII is not folded
    {"'K6'", "'ñ6'", "10", false},   {"' K7'", "'L7'", "11", false},  // a leading blank stays
    {"'K8'", "'L8\t'", "12", false},                                  // a tab is not a blank
    {"'K9'", "'L9'", "NULL", false}, {"NULL", "'L10'", "14", true},  {"'K10'", "NULL", "15", true},
};

// Statements that change the table's order after the rows went in: SQLite
// puts a twin of K4 before every row by its rowid; PostgreSQL moves K1's
// row after its twin (a row put in anew goes after) and puts the twin of K4
// last.  No update: an index made over a row updated in place while other
// transactions are open serves only once they end.
const char* const reordered_sqlite =
    "INSERT INTO BALANCES (rowid, CONCEPT, N_PRESTAMO, BALANCE) VALUES (-1, 'k4 ', 'L4', 19)";
const char* const reordered_postgres =
    "DELETE FROM BALANCES WHERE CONCEPT = 'K1' AND N_PRESTAMO = 'L1'; INSERT INTO BALANCES VALUES ('K1', 'L1', 1);"
    "INSERT INTO BALANCES VALUES ('k4 ', 'L4', 19)";

struct KeyKind {
  const char* name;
  Engine engine;
  const char* balances_table;  // BALANCES made anew
  std::vector<const char*> more_rows;
};

void PrintTo(const KeyKind& kind, std::ostream* out) { *out << kind.name; }

const KeyKind key_kinds[] = {
    {"SQLite text keys, the table's key",
     Engine::sqlite,
     "CREATE TABLE BALANCES (CONCEPT TEXT, N_PRESTAMO TEXT, BALANCE REAL, PRIMARY KEY (CONCEPT, N_PRESTAMO))",
     {"('K12', CAST('L12' AS BLOB), 16)"}},
    {"SQLite keys of no type, an index that is not unique",
     Engine::sqlite,
     "CREATE TABLE BALANCES (CONCEPT, N_PRESTAMO, BALANCE REAL); CREATE INDEX BALANCES_KEY ON BALANCES (CONCEPT, "
     "N_PRESTAMO)",
     {"('K11', 11, 16)", "('K11', '11', 17)", "('K12', CAST('l12' AS BLOB), 18)", "('K12', 'L12', 20)",
      "('K13', 13.0, 21)"}},
    {"SQLite NOCASE keys, an index that is not unique",
     Engine::sqlite,
     "CREATE TABLE BALANCES (CONCEPT TEXT COLLATE NOCASE, N_PRESTAMO TEXT COLLATE NOCASE, BALANCE REAL);"
     "CREATE INDEX BALANCES_KEY ON BALANCES (CONCEPT, N_PRESTAMO)",
     {"('K14', 'l14', 22)", "('k14', 'L14', 23)", "('K14', 'L14', 24)"}},
    {"PostgreSQL text keys in the C collation, the table's key",
     Engine::postgres,
     R"(CREATE TABLE BALANCES (CONCEPT text COLLATE "C", N_PRESTAMO text COLLATE "C", BALANCE double precision, )"
     R"(PRIMARY KEY (CONCEPT, N_PRESTAMO)))",
     {}},
    {"PostgreSQL char(n) and varchar keys in the database's collation, the table's key",
     Engine::postgres,
     R"(CREATE TABLE BALANCES (CONCEPT char(10) COLLATE "default", N_PRESTAMO varchar(20) COLLATE "default", )"
     R"(BALANCE double precision, PRIMARY KEY (CONCEPT, N_PRESTAMO)))",
     {"('K15', 'L15 ', 25)", "('K15 ', 'L15', 26)"}},
};

struct Ask {
  std::string concept_code, loan;
};

// Every key of the rows as stored, folded, in lower case and with trailing
// blanks, each side by each, and keys of no row.
std::vector<Ask> asks_of(const std::vector<std::string>& keys) {
  const auto variants = [](const std::string& key) {
    std::string trimmed = key;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    std::string upper = trimmed, lower = trimmed;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return std::set<std::string>{key, trimmed, upper, lower, key + "  ", upper + " ", lower + " "};
  };
  std::vector<Ask> asks = {{"K1", "L99"}, {"", ""}, {"K7", "L7"}, {"K8", "L8"}};
  for (const std::string& row : keys) {
    const std::size_t bar = row.find('|');
    for (const std::string& concept_code : variants(row.substr(0, bar)))
      for (const std::string& loan : variants(row.substr(bar + 1))) asks.push_back({concept_code, loan});
  }
  return asks;
}

std::string answer_text(outside::PayrollDatabase& database, const Ask& ask) {
  try {
    const std::optional<double> balance = database.balance(ask.concept_code, ask.loan);
    if (!balance) return "none";
    char text[64];
    std::snprintf(text, sizeof text, "%a", *balance);
    return text;
  } catch (const std::exception& e) {
    return std::string("refused: ") + e.what();
  }
}

struct Answers {
  std::vector<std::string> balances;
  std::vector<std::string> notes;
};

// The answers of one worker connection of a liquidation of `database`, the
// budget of the unfolded keys set to `budget` when given.
Answers answers_through(const std::string& database, host::StoreAccess access, const std::vector<Ask>& asks,
                        const char* budget = nullptr) {
  if (budget != nullptr)
    ::setenv("TARVOS_UNFOLDED_BALANCES_BUDGET", budget, 1);
  else
    ::unsetenv("TARVOS_UNFOLDED_BALANCES_BUDGET");
  const std::unique_ptr<host::PayrollStore> store = host::open_payroll_store(database, access);
  Answers answers;
  if (access != host::StoreAccess::read_only) answers.notes = store->index_balance_lookups();
  const std::unique_ptr<host::Liquidation> liquidation =
      store->begin_liquidation({"P", "T", {}}, std::chrono::milliseconds(outside::database_lock_wait_ms), {});
  for (std::string& note : store->balance_lookup_notes()) answers.notes.push_back(std::move(note));
  const std::unique_ptr<host::WorkerConnection> worker = store->open_worker_connection();
  for (const Ask& ask : asks) answers.balances.push_back(answer_text(worker->database(), ask));
  ::unsetenv("TARVOS_UNFOLDED_BALANCES_BUDGET");
  return answers;
}

std::string answer_for(const std::vector<Ask>& asks, const Answers& answers, const std::string& concept_code,
                       const std::string& loan) {
  for (std::size_t i = 0; i < asks.size(); ++i)
    if (asks[i].concept_code == concept_code && asks[i].loan == loan) return answers.balances[i];
  return "not asked";
}

bool says(const std::vector<std::string>& notes, const std::string& part) {
  return notes.size() == 1 && notes[0].find(part) != std::string::npos;
}

class UnfoldedBalances : public testing::TestWithParam<KeyKind> {};

TEST_P(UnfoldedBalances, FindTheRowsThatAPassOverTheTableAndTheFoldedIndexFind) {
  const KeyKind& kind = GetParam();
  const Engine engine = kind.engine;
  BothEngines both;
  both.exec(engine, std::string("DROP TABLE BALANCES; ") + kind.balances_table);
  for (const StoredBalance& row : stored_balances)
    if (engine == Engine::sqlite || !row.sqlite_only)
      both.exec(engine, std::string("INSERT INTO BALANCES VALUES (") + row.concept_sql + ", " + row.loan_sql + ", " +
                            row.balance_sql + ")");
  for (const char* row : kind.more_rows) both.exec(engine, std::string("INSERT INTO BALANCES VALUES ") + row);
  both.exec(engine, engine == Engine::sqlite ? reordered_sqlite : reordered_postgres);
  const std::vector<Ask> asks = asks_of(both.rows(
      engine, "SELECT CONCEPT, N_PRESTAMO FROM BALANCES WHERE CONCEPT IS NOT NULL AND N_PRESTAMO IS NOT NULL"));
  ASSERT_FALSE(HasFailure());

  // A role that may read the payroll and write TAB_N only; on SQLite the
  // file opened read-only, as a dry run opens it.
  std::string limited = both.sqlite_path();
  host::StoreAccess access = host::StoreAccess::read_only;
  if (engine == Engine::postgres) {
    limited = both.pg.uri_of_role_with("SELECT");
    both.pg.exec("GRANT INSERT, DELETE ON TAB_N TO " + both.pg.schema() + "_limited_1");
    access = host::StoreAccess::existing;
  }
  const Answers keyed = answers_through(limited, access, asks);
  EXPECT_TRUE(says(keyed.notes, "the balance look-ups go through the key of BALANCES"))
      << testing::PrintToString(keyed.notes);
  EXPECT_TRUE(
      says(keyed.notes, engine == Engine::sqlite ? "a dry run makes no index" : "this role may not make an index"))
      << testing::PrintToString(keyed.notes);
  const Answers scanned = answers_through(limited, access, asks, "0");
  EXPECT_TRUE(says(scanned.notes, "the balance look-ups read the whole of BALANCES"))
      << testing::PrintToString(scanned.notes);
  EXPECT_EQ(keyed.balances, scanned.balances);

  // The owner's run makes the index on the folded keys.
  const Answers indexed = answers_through(both.database(engine), host::StoreAccess::existing, asks);
  EXPECT_TRUE(says(indexed.notes, "made an index on BALANCES")) << testing::PrintToString(indexed.notes);
  EXPECT_EQ(keyed.balances, indexed.balances);

  // The rule itself: the first in the table's order of the rows whose keys fold alike.
  const std::string first_k1 = engine == Engine::sqlite ? "0x1p+0" : "0x1p+1";
  const std::string first_k4 = engine == Engine::sqlite ? "0x1.3p+4" : "0x1.cp+2";
  const struct {
    const char* concept_code;
    const char* loan;
    std::string balance;
  } expected[] = {
      {"K1", "L1", first_k1}, {"k1 ", "l1 ", first_k1},  {"K2", "L2", "0x1.8p+1"}, {"k3", "l3  ", "0x1.4p+2"},
      {"K4", "L4", first_k4}, {"K5", "L5", "0x1p+3"},    {"K6", "Ñ6", "0x1.2p+3"}, {"k6", "ñ6", "0x1.4p+3"},
      {"K7", "L7", "none"},   {" k7", "L7", "0x1.6p+3"}, {"K8", "L8", "none"},     {"K9", "L9", "0x0p+0"},
  };
  for (const auto& e : expected)
    EXPECT_EQ(answer_for(asks, keyed, e.concept_code, e.loan), e.balance) << e.concept_code << "/" << e.loan;
}

struct Liquidated {
  std::vector<std::string> tab_n;
  std::string csv;
  std::string trace;
  std::string err;
};

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A synthetic payroll where some balances are stored under keys in lower
// case with trailing blanks, and some loans give their numbers in lower case
// with a trailing blank; liquidated by a
// role that may not make the index, within the budget of the unfolded keys
// and over it, and by the owner, who makes the index: the same TAB_N rows,
// CSV and trace, and those of the same payroll on SQLite.
TEST(UnfoldedBalanceLiquidation, GivesTheRowsAndTraceOfTheIndexedRunOnBothEngines) {
  BothEngines both;
  const Outcome made = both.folder.tarvos({"init", "--synthetic", "400", "--seed", "5", both.sqlite_path()});
  ASSERT_EQ(made.status, 0) << made.err;
  Payroll(both.sqlite_path())
      .exec(
          "UPDATE BALANCES SET CONCEPT = lower(CONCEPT) || ' ', BALANCE = 7 WHERE rowid % 5 = 0;"
          "UPDATE BALANCES SET N_PRESTAMO = lower(N_PRESTAMO) || '  ', BALANCE = 11 WHERE rowid % 3 = 0;"
          "UPDATE MSP SET N_PRESTAMO = lower(N_PRESTAMO) || ' ' WHERE rowid % 7 = 0;"
          "UPDATE LIB SET N_PRESTAMO = lower(N_PRESTAMO) || ' ' WHERE rowid % 7 = 0;");
  both.copy_to_postgres();
  ASSERT_FALSE(HasFailure());
  int runs = 0;
  const auto liquidate = [&](const std::string& database, std::vector<std::string> more,
                             const std::map<std::string, std::string>& env = {}) {
    const std::string csv = "run-" + std::to_string(++runs) + ".csv", trace = "run-" + std::to_string(runs) + ".txt";
    more.insert(more.end(), {"--csv", csv, "--trace", trace});
    const Outcome run = both.folder.tarvos(liquidate_args(database, "2023-03", "M", more), env);
    EXPECT_EQ(run.status, 0) << run.err;
    const Engine engine = database == both.sqlite_path() ? Engine::sqlite : Engine::postgres;
    return Liquidated{both.tab_n(engine), read_file(both.folder.file(csv)), read_file(both.folder.file(trace)),
                      run.err};
  };

  const std::string clerk = both.pg.uri_of_role_with("SELECT");
  both.pg.exec("GRANT INSERT, DELETE ON TAB_N TO " + both.pg.schema() + "_limited_1");
  const Liquidated keyed = liquidate(clerk, {"--threads", "3"});
  EXPECT_EQ(count_of(keyed.err, "the balance look-ups go through the key of BALANCES"), 1u) << keyed.err;
  const Liquidated scanned = liquidate(clerk, {"--threads", "2"}, {{"TARVOS_UNFOLDED_BALANCES_BUDGET", "1000"}});
  EXPECT_EQ(count_of(scanned.err, "the balance look-ups read the whole of BALANCES"), 1u) << scanned.err;
  const Liquidated indexed = liquidate(both.pg.uri(), {"--threads", "1"});
  EXPECT_EQ(count_of(indexed.err, "made an index on BALANCES"), 1u) << indexed.err;
  EXPECT_GT(indexed.tab_n.size(), 500u);
  for (const Liquidated* run : {&keyed, &scanned}) {
    EXPECT_EQ(run->tab_n, indexed.tab_n);
    EXPECT_EQ(run->csv, indexed.csv);
    EXPECT_EQ(run->trace, indexed.trace);
  }

  // On SQLite, through init's index, and in a dry run of the file without
  // it, made read-only.
  const Liquidated on_sqlite = liquidate(both.sqlite_path(), {"--threads", "2"});
  EXPECT_EQ(on_sqlite.tab_n, indexed.tab_n);
  EXPECT_EQ(on_sqlite.csv, indexed.csv);
  EXPECT_EQ(on_sqlite.trace, indexed.trace);
  Payroll(both.sqlite_path()).exec("DROP INDEX BALANCES_LOOKUP");
  ASSERT_EQ(::chmod(both.sqlite_path().c_str(), 0444), 0);
  const Liquidated dry = liquidate(both.sqlite_path(), {"--dry-run", "--threads", "3"});
  EXPECT_EQ(count_of(dry.err, "the balance look-ups go through the key of BALANCES"), 1u) << dry.err;
  EXPECT_EQ(dry.csv, on_sqlite.csv);
  EXPECT_EQ(dry.trace, on_sqlite.trace);
}

INSTANTIATE_TEST_SUITE_P(KeyKinds, UnfoldedBalances, testing::ValuesIn(key_kinds),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace payroll_test
