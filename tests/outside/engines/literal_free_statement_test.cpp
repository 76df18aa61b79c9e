// The recogniser of the ledger statement's plain shape: which texts share
// one prepared statement with their literals bound, and which are prepared
// as they stand because the recogniser does not fully understand them.
#include "outside/engines/literal_free_statement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using outside::ParameterStyle;
using outside::take_out_literals;

// Each case gives a text, the text expected once its literals are out, and the literals
// themselves. Only quoted literals move: keyword case, runs of blanks, line breaks, a single
// closing semicolon and the number 1.5 stay exactly where they were. Marks such as --, ? or ; that
// would have a text refused are plain content when they stand inside a literal.
TEST(LiteralFreeStatement, PlainTextsLoseTheirLiteralsToNumberedParameters) {
  struct Case {
    // The statement as its caller wrote it, literals in their quotes.
    std::string sql;
    // The expected text. Two statements that differ only in their literals must give the same one,
    // since that is what lets them share a prepared statement.
    std::string literal_free;
    // The values to bind, in parameter order, without their outer quotes and with each doubled
    // quote made one: 'O''Brien' is bound as O'Brien, and '''' as a single quote. A backslash is
    // an ordinary character, and trailing blanks are kept.
    std::vector<std::string> literals;
  };
  const Case cases[] = {
      {"Select * from LIB  WHERE  LIB.EMPLEADO = 'E1' AND  LIB.N_PRESTAMO = 'P1' ORDER BY LIB.FECHA",
       "Select * from LIB  WHERE  LIB.EMPLEADO = ?1 AND  LIB.N_PRESTAMO = ?2 ORDER BY LIB.FECHA",
       {"E1", "P1"}},
      {"SELECT * FROM LIB WHERE EMPLEADO = 'O''Brien'", "SELECT * FROM LIB WHERE EMPLEADO = ?1", {"O'Brien"}},
      {"SELECT * FROM LIB WHERE EMPLEADO = ''''", "SELECT * FROM LIB WHERE EMPLEADO = ?1", {"'"}},
      {"SELECT * FROM LIB WHERE EMPLEADO = ''", "SELECT * FROM LIB WHERE EMPLEADO = ?1", {""}},
      {"SELECT * FROM LIB WHERE EMPLEADO = 'x\\'", "SELECT * FROM LIB WHERE EMPLEADO = ?1", {"x\\"}},
      {"SELECT * FROM LIB WHERE EMPLEADO = 'E1  '", "SELECT * FROM LIB WHERE EMPLEADO = ?1", {"E1  "}},
      {"SELECT * FROM LIB WHERE EMPLEADO = 'Ñandú -- /* ; ? $1 :a \"'",
       "SELECT * FROM LIB WHERE EMPLEADO = ?1",
       {"Ñandú -- /* ; ? $1 :a \""}},
      {"SELECT * FROM LIB WHERE EMPLEADO='a'AND N_PRESTAMO='b';",
       "SELECT * FROM LIB WHERE EMPLEADO=?1AND N_PRESTAMO=?2;",
       {"a", "b"}},
      {"SELECT * FROM LIB\n WHERE EMPLEADO = 'a' ;  \n", "SELECT * FROM LIB\n WHERE EMPLEADO = ?1 ;  \n", {"a"}},
      {"SELECT * FROM LIB WHERE VALOR > 1.5 AND REF = 'r'", "SELECT * FROM LIB WHERE VALOR > 1.5 AND REF = ?1", {"r"}},
  };
  for (const Case& c : cases) {
    const auto shape = take_out_literals(c.sql, ParameterStyle::question_numbered);
    // This has to stop the test on failure, because the next two lines dereference shape.
    ASSERT_TRUE(shape.has_value()) << c.sql;
    EXPECT_EQ(shape->text, c.literal_free) << c.sql;
    EXPECT_EQ(shape->literals, c.literals) << c.sql;
  }
  // The style changes only how a parameter is spelt. Numbering still starts at 1 and runs from
  // left to right.
  const auto dollar = take_out_literals("SELECT 'a', 'b'", ParameterStyle::dollar_numbered);
  ASSERT_TRUE(dollar.has_value());
  EXPECT_EQ(dollar->text, "SELECT $1, $2");
}

// A refusal is an empty optional, not an error. These texts each hold something that makes it
// uncertain where a literal starts or ends, or how parameters would be numbered, or have no
// literal to take out.
TEST(LiteralFreeStatement, TextsNotFullyUnderstoodArePreparedAsTheyStand) {
  const char* const as_they_stand[] = {
      "SELECT * FROM LIB",                                     // no literal to share
      "SELECT * FROM LIB WHERE EMPLEADO = 'E1' -- a comment",  // comments
      "SELECT * FROM LIB WHERE EMPLEADO = 'E1' /* a comment */",
      "SELECT * FROM LIB WHERE \"EMPLEADO\" = 'E1'",  // other quote kinds
      "SELECT * FROM `LIB` WHERE EMPLEADO = 'E1'",
      "SELECT * FROM [LIB] WHERE EMPLEADO = 'E1'",
      "SELECT * FROM LIB WHERE EMPLEADO = ? AND N_PRESTAMO = 'P1'",  // parameters of its own
      "SELECT * FROM LIB WHERE EMPLEADO = ?1 AND N_PRESTAMO = 'P1'",
      "SELECT * FROM LIB WHERE EMPLEADO = $1 AND N_PRESTAMO = 'P1'",
      "SELECT * FROM LIB WHERE EMPLEADO = :e AND N_PRESTAMO = 'P1'",
      "SELECT * FROM LIB WHERE EMPLEADO = @e AND N_PRESTAMO = 'P1'",
      "SELECT * FROM LIB WHERE FECHA = '2021-01-01'::date",  // a cast
      "SELECT * FROM LIB WHERE EMPLEADO = E'E1'",            // escape, bit, national, blob literals
      "SELECT * FROM LIB WHERE EMPLEADO = e'E1'",
      "SELECT * FROM LIB WHERE EMPLEADO = N'E1'",
      "SELECT * FROM LIB WHERE EMPLEADO = X'4531'",
      "SELECT * FROM LIB WHERE EMPLEADO = U&'E1'",
      "SELECT * FROM LIB WHERE EMPLEADO = $$E1$$",  // dollar quoting
      "SELECT * FROM LIB WHERE EMPLEADO = $q$E1$q$",
      "SELECT * FROM LIB WHERE EMPLEADO = 'E'\n'1'",  // literals PostgreSQL joins
      "SELECT * FROM LIB WHERE EMPLEADO = 'E' 'x'",
      "SELECT * FROM LIB WHERE EMPLEADO = 'E1'; DELETE FROM LIB",  // several statements
      "SELECT * FROM LIB WHERE EMPLEADO = 'E1';;",
      "SELECT * FROM LIB WHERE EMPLEADO = 'E1",  // a literal never closed
      "SELECT * FROM LIB WHERE EMPLEADO = 'E1''",
      "SELECT * FROM LIB WHERE EMPLEADO = \\'E1'",  // a backslash outside a literal
      "SELECT * FROM LÍB WHERE EMPLEADO = 'E1'",    // bytes beyond ASCII outside a literal
      "SELECT * FROM LIB WHERE EMPLEADO = 'E1' # comment",
  };
  // Both styles are asked because a refusal must not depend on the spelling of the new parameters:
  // a text with its own $1 is refused even when the new ones would be written ?1.
  for (const char* sql : as_they_stand) {
    EXPECT_FALSE(take_out_literals(sql, ParameterStyle::question_numbered).has_value()) << sql;
    EXPECT_FALSE(take_out_literals(sql, ParameterStyle::dollar_numbered).has_value()) << sql;
  }
  const std::string with_nul("SELECT * FROM LIB WHERE EMPLEADO = 'E\0'", 40);
  EXPECT_FALSE(take_out_literals(with_nul, ParameterStyle::question_numbered).has_value());
  // The length is given because a string built from the bare pointer would end at the NUL. It
  // counts 17 bytes before the NUL, the NUL itself and 21 after it, 39 in all. Cut at the NUL, the
  // text would be refused merely for having no literal, and the test would show nothing about
  // NULs.
  const std::string nul_outside("SELECT * FROM LIB\0 WHERE EMPLEADO = 'E'", 39);
  EXPECT_FALSE(take_out_literals(nul_outside, ParameterStyle::question_numbered).has_value());
}

// The module's own statement is known by its fixed text around the two
// literals; texts near it are read the general way, and one reading leaves
// nothing of the one before it in the reused buffers.
TEST(LiteralFreeStatement, TheModulesStatementAndTextsNearItReadAlikeIntoReusedBuffers) {
  const std::string before = "Select * from LIB  WHERE  LIB.EMPLEADO = ";
  const std::string middle = " AND  LIB.N_PRESTAMO = ";
  const std::string after = " ORDER BY LIB.FECHA";
  const std::string question = before + "?1" + middle + "?2" + after;
  struct Case {
    const char* what;
    std::string sql;
    ParameterStyle style;
    std::optional<std::string> literal_free;  // nothing: not recognised
    std::vector<std::string> literals;
  };
  const Case cases[] = {
      {"the module's",
       before + "'E1'" + middle + "'P1'" + after,
       ParameterStyle::question_numbered,
       question,
       {"E1", "P1"}},
      {"the module's, PostgreSQL",
       before + "'E1'" + middle + "'P1'" + after,
       ParameterStyle::dollar_numbered,
       before + "$1" + middle + "$2" + after,
       {"E1", "P1"}},
      {"doubled quotes",
       before + "'O''Brien'" + middle + "''''" + after,
       ParameterStyle::question_numbered,
       question,
       {"O'Brien", "'"}},
      {"empty literals", before + "''" + middle + "''" + after, ParameterStyle::question_numbered, question, {"", ""}},
      {"the fixed text inside a literal",
       before + "'x'' AND  LIB.N_PRESTAMO = ''y'" + middle + "'Ñ -- ?1'" + after,
       ParameterStyle::question_numbered,
       question,
       {"x' AND  LIB.N_PRESTAMO = 'y", "Ñ -- ?1"}},
      {"a closing ';'",
       before + "'E1'" + middle + "'P1'" + after + ";",
       ParameterStyle::question_numbered,
       question + ";",
       {"E1", "P1"}},
      {"a third literal",
       before + "'E1'" + middle + "'P1'" + after + ", 'x'",
       ParameterStyle::question_numbered,
       question + ", ?3",
       {"E1", "P1", "x"}},
      {"a literal joined after it",
       before + "'E1'" + middle + "'P1' 'x'" + after,
       ParameterStyle::question_numbered,
       std::nullopt,
       {}},
      {"a literal never closed",
       before + "'E1'" + middle + "'P1" + after,
       ParameterStyle::question_numbered,
       std::nullopt,
       {}},
      {"a NUL in a literal",
       before + "'E1'" + middle + std::string("'P\0'", 4) + after,
       ParameterStyle::question_numbered,
       std::nullopt,
       {}},
      {"a comment after it",
       before + "'E1'" + middle + "'P1'" + after + " -- x",
       ParameterStyle::question_numbered,
       std::nullopt,
       {}},
      {"one literal",
       "SELECT * FROM LIB WHERE EMPLEADO = 'E1'",
       ParameterStyle::question_numbered,
       "SELECT * FROM LIB WHERE EMPLEADO = ?1",
       {"E1"}},
  };
  // Each case read into the same buffers, after every other case.
  outside::LiteralFreeStatement reused;
  for (const Case& earlier : cases) {
    for (const Case& c : cases) {
      (void)take_out_literals(earlier.sql, earlier.style, reused);
      const bool recognised = take_out_literals(c.sql, c.style, reused);
      ASSERT_EQ(recognised, c.literal_free.has_value()) << c.what << " after " << earlier.what;
      if (!recognised) continue;
      EXPECT_EQ(reused.text, *c.literal_free) << c.what << " after " << earlier.what;
      EXPECT_EQ(reused.literals, c.literals) << c.what << " after " << earlier.what;
    }
  }
}

// The module's ledger statement, and only it, with its literals or without,
// gets the order's other keys on each engine; a LIB of no stored order only
// the undated rows first, and without LIB it goes as sent.
TEST(LiteralFreeStatement, OnlyTheModulesLedgerStatementGetsItsOrderMadeExplicit) {
  using outside::in_ledger_order;
  using outside::LedgerOrder;
  const std::string module =
      "Select * from LIB  WHERE  LIB.EMPLEADO = 'O''Brien' AND  LIB.N_PRESTAMO = 'P1' "
      "ORDER BY LIB.FECHA";
  struct Case {
    const char* what;
    std::string sql;
    ParameterStyle style;
    LedgerOrder order;
    std::string expected;
  };
  const Case cases[] = {
      {"SQLite, stored order", module, ParameterStyle::question_numbered, LedgerOrder::by_date_stored,
       module + ", LIB.rowid"},
      {"SQLite, no stored order", module, ParameterStyle::question_numbered, LedgerOrder::by_date, module},
      {"PostgreSQL, stored order", module, ParameterStyle::dollar_numbered, LedgerOrder::by_date_stored,
       module + " NULLS FIRST, LIB.tableoid, LIB.ctid"},
      {"PostgreSQL, no stored order", module, ParameterStyle::dollar_numbered, LedgerOrder::by_date,
       module + " NULLS FIRST"},
      {"no LIB", module, ParameterStyle::dollar_numbered, LedgerOrder::as_sent, module},
      {"literal-free", outside::module_ledger_text(ParameterStyle::question_numbered),
       ParameterStyle::question_numbered, LedgerOrder::by_date_stored,
       "Select * from LIB  WHERE  LIB.EMPLEADO = ?1 AND  LIB.N_PRESTAMO = ?2 ORDER BY LIB.FECHA, LIB.rowid"},
      {"literal-free in the other style", outside::module_ledger_text(ParameterStyle::question_numbered),
       ParameterStyle::dollar_numbered, LedgerOrder::by_date_stored,
       outside::module_ledger_text(ParameterStyle::question_numbered)},
      {"another order", "Select * from LIB  WHERE  LIB.EMPLEADO = 'E1' AND  LIB.N_PRESTAMO = 'P1' ORDER BY LIB.VALOR",
       ParameterStyle::dollar_numbered, LedgerOrder::by_date_stored,
       "Select * from LIB  WHERE  LIB.EMPLEADO = 'E1' AND  LIB.N_PRESTAMO = 'P1' ORDER BY LIB.VALOR"},
      {"a comment", module + " /**/", ParameterStyle::dollar_numbered, LedgerOrder::by_date_stored, module + " /**/"},
      {"a third literal", module + ", 'x'", ParameterStyle::dollar_numbered, LedgerOrder::by_date_stored,
       module + ", 'x'"},
  };
  for (const Case& c : cases) EXPECT_EQ(in_ledger_order(c.sql, c.style, c.order), c.expected) << c.what;
}

}  // namespace
