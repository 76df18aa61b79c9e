// Filling a PostgreSQL payroll sends its rows in batches with one sync point
// each: every row arrives to the bit whatever batch it falls in, and a row
// the server refuses, wherever it falls in a batch, fails the fill with the
// table and the server's reason, leaves none of the payroll's rows behind,
// and leaves the connection ready for its next statement.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "host/store/postgres/payroll_loader.h"
#include "host/store/postgres/schema.h"
#include "postgres_payroll.h"
#include "printed_name.h"

namespace {

std::string balance_row(int i) {
  char real[64];
  std::snprintf(real, sizeof real, "%a", 0.1 * i + 1.0 / 3);
  return "C|L" + std::to_string(i) + "|" + real;
}

struct Fill {
  int rows;
  int refused_at;  // the row that repeats an earlier row's key; -1: none
};

void PrintTo(const Fill& fill, std::ostream* out) {
  *out << fill.rows << " rows refused at ";
  if (fill.refused_at < 0)
    *out << "none";
  else
    *out << fill.refused_at;
}

class PostgresPayrollFill : public testing::TestWithParam<Fill> {};

TEST_P(PostgresPayrollFill, KeepsEveryRowOrNone) {
  const Fill fill = GetParam();
  payroll_test::PostgresPayroll pg;
  pg.exec(host::postgres_schema);

  std::string refusal;
  try {
    host::PostgresPayrollLoader loader(pg.connection());
    for (int i = 0; i < fill.rows; ++i)
      loader.add_balance({"C", "L" + std::to_string(i == fill.refused_at ? 0 : i), 0.1 * i + 1.0 / 3});
    loader.commit();
  } catch (const host::StoreError& e) {
    refusal = e.what();
  }

  EXPECT_EQ(PQpipelineStatus(pg.connection()), PQ_PIPELINE_OFF);
  EXPECT_EQ(PQtransactionStatus(pg.connection()), PQTRANS_IDLE);
  const std::vector<std::string> stored =
      pg.rows("SELECT concept, n_prestamo, balance FROM BALANCES ORDER BY length(n_prestamo), n_prestamo");
  if (fill.refused_at < 0) {
    EXPECT_EQ(refusal, "");
    std::vector<std::string> expected;
    for (int i = 0; i < fill.rows; ++i) expected.push_back(balance_row(i));
    EXPECT_EQ(stored, expected);
  } else {
    EXPECT_THAT(refusal, testing::StartsWith("cannot add a row to BALANCES: "));
    EXPECT_THAT(refusal, testing::HasSubstr("duplicate key"));
    EXPECT_THAT(stored, testing::IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Batches, PostgresPayrollFill,
                         testing::Values(Fill{0, -1}, Fill{1, -1}, Fill{499, -1}, Fill{1201, -1}, Fill{2, 1},
                                         Fill{1201, 498}, Fill{1201, 499}, Fill{1201, 500}, Fill{1201, 1200}),
                         test_support::PrintedName());

}  // namespace
