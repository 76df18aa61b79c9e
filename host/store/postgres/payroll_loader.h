// Fills a PostgreSQL payroll in one transaction; every value goes as a
// parameter (reals as binary float8, so that they arrive to the bit).
//
// The inserts go in libpq's pipeline mode, a batch of rows at a time with
// one sync point after them, so that filling a payroll waits for one round
// trip a batch rather than one a row.  Each insert is prepared once for its
// table and its parameters' types, the same types the row would be sent
// with alone.  A row the server refuses aborts its batch; the loader then
// reads the batch's results to its sync point and throws with the first
// refusal, and the transaction is rolled back as before.
#pragma once

#include <libpq-fe.h>

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/store/payroll_store.h"
#include "host/store/postgres/statement.h"

namespace host {

class PostgresPayrollLoader final : public PayrollLoader {
 public:
  explicit PostgresPayrollLoader(PGconn* connection);
  ~PostgresPayrollLoader() override;

  void commit() override;

 private:
  // The parameters of one insert, in order.
  class Values final : public RowValues {
   public:
    void text(std::string_view value) override { parameters.text(value); }
    void real(double value) override { parameters.real(value); }
    void integer(std::int32_t value) override { parameters.integer(value); }
    void date(DateField value) override;
    void iso_date(const std::optional<std::string>& value) override;

    PostgresParameters parameters;
  };

  RowValues& row(Table table) override;
  void insert(Table table) override;
  const std::string& prepared(Table table);
  // Ends the batch sent so far with a sync point and reads its results;
  // throws StoreError with the first refusal.
  void finish_batch();
  void leave_pipeline();
  static std::string cannot_add_to(Table table);

  PGconn* conn_;
  bool open_ = false;
  bool pipelined_ = false;
  std::array<std::string, table_count> inserts_;
  Values values_;
  // The inserts prepared on the connection, by table and parameter types.
  std::map<std::pair<Table, std::vector<Oid>>, std::string> statements_;
  // The table of each command of the batch sent so far (a prepare or an
  // insert), for its error message.
  std::vector<Table> batch_;
};

}  // namespace host
