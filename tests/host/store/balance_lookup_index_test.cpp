// The balance look-ups on a payroll that another program made, without the
// index on the folded keys that `tarvos init` makes: the run makes the index
// and says so, a re-run finds it made, and every way of finding a balance
// (through the index, through the table's key and the rows whose keys are
// not stored folded, or through a pass over the table) finds the same row
// for keys stored in lower case or with trailing blanks.  (Two rows whose
// keys fold alike make their loans bad: duplicate_balances_test.cpp.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "payroll_fixture.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* made_note = "made an index on BALANCES (BALANCES_LOOKUP)";

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct Liquidated {
  std::vector<std::string> tab_n;
  std::string trace;
  std::string err;
};

struct ForeignPayrolls : PayrollFolder {
  // A synthetic payroll where a few loans' balances are stored under keys
  // in lower case with trailing blanks, the concept, the loan number or both,
  // and hold amounts of their own.
  void make(const std::string& db) {
    const Outcome made = tarvos({"init", "--synthetic", "400", "--seed", "5", db});
    ASSERT_EQ(made.status, 0) << made.err;
    Payroll(file(db)).exec(
        "UPDATE BALANCES SET CONCEPT = lower(CONCEPT) || ' ', BALANCE = 7 WHERE rowid % 5 = 0;"
        "UPDATE BALANCES SET N_PRESTAMO = lower(N_PRESTAMO) || '  ', BALANCE = 11 WHERE rowid % 3 = 0;");
  }

  Liquidated liquidate(const std::string& db, const std::string& threads,
                       const std::map<std::string, std::string>& env = {}) {
    const std::string trace = db + "-" + threads + ".txt";
    const Outcome run = tarvos(liquidate_args(db, "2023-03", "M", {"--threads", threads, "--trace", trace}), env);
    EXPECT_EQ(run.status, 0) << run.err;
    return {Payroll(file(db)).tab_n(), read_file(file(trace)), run.err};
  }
};

TEST(BalanceLookupIndex, MadeOnceAndFindingTheSameRowsAsInitsIndexAndAsAPassOverTheTable) {
  ForeignPayrolls folder;
  folder.make("init.db");
  const Liquidated reference = folder.liquidate("init.db", "1");
  EXPECT_THAT(reference.err, Not(HasSubstr(made_note)));

  // The documented tables with their keys and the ledger's index only.
  folder.make("foreign.db");
  Payroll(folder.file("foreign.db")).exec("DROP INDEX BALANCES_LOOKUP; DROP INDEX SETTINGS_LOOKUP");
  const Liquidated first = folder.liquidate("foreign.db", "4");
  EXPECT_THAT(first.err, HasSubstr(made_note));
  const Liquidated again = folder.liquidate("foreign.db", "1");
  EXPECT_THAT(again.err, Not(HasSubstr(made_note)));

  // An index of that name that does not serve the look-ups: every balance is
  // found through the table's key and the rows whose keys are not stored
  // folded, read once; over their budget, by a pass over the table.  The
  // run says which, once, and which index would help.
  folder.make("keyed.db");
  Payroll(folder.file("keyed.db"))
      .exec("DROP INDEX BALANCES_LOOKUP; CREATE INDEX BALANCES_LOOKUP ON BALANCES (BALANCE)");
  const Liquidated keyed = folder.liquidate("keyed.db", "2");
  EXPECT_EQ(count_of(keyed.err, "the balance look-ups go through the key of BALANCES"), 1u) << keyed.err;
  EXPECT_THAT(keyed.err, HasSubstr("under another name would spare that read"));
  const Liquidated scanned = folder.liquidate("keyed.db", "3", {{"TARVOS_UNFOLDED_BALANCES_BUDGET", "1000"}});
  EXPECT_EQ(count_of(scanned.err, "the balance look-ups read the whole of BALANCES"), 1u) << scanned.err;
  EXPECT_THAT(scanned.err, HasSubstr("take more than the 1000 bytes kept for them"));

  for (const Liquidated* other : {&first, &again, &keyed, &scanned}) {
    EXPECT_EQ(other->tab_n, reference.tab_n);
    EXPECT_EQ(other->trace, reference.trace);
  }
  // Those balances changed what some loans deduct: the rows are not all alike by chance.
  folder.make("plain.db");
  Payroll(folder.file("plain.db")).exec("DELETE FROM BALANCES WHERE rowid % 5 = 0 OR rowid % 3 = 0");
  EXPECT_NE(folder.liquidate("plain.db", "1").tab_n, reference.tab_n);
}

}  // namespace
}  // namespace payroll_test
