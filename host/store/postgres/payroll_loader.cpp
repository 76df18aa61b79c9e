#include "host/store/postgres/payroll_loader.h"

#include <string>

#include "outside/engines/postgres/errors.h"
#include "outside/runtime/day_numbers.h"

namespace host {

namespace {

// Rows sent before a sync point: their results, a few dozen bytes each, stay
// well inside the socket's buffers, so that neither side waits on a full one.
constexpr std::size_t rows_a_batch = 500;

}  // namespace

PostgresPayrollLoader::PostgresPayrollLoader(PGconn* connection) : conn_(connection) {
  for (std::size_t t = 0; t < table_count; ++t) inserts_[t] = insert_sql(static_cast<Table>(t), '$');
  exec_statement(conn_, "BEGIN", "cannot fill the payroll");
  open_ = true;
  if (PQenterPipelineMode(conn_) != 1)
    throw StoreError("cannot fill the payroll: " + outside::failure_text(conn_, nullptr));
  pipelined_ = true;
}

PostgresPayrollLoader::~PostgresPayrollLoader() {
  if (PQstatus(conn_) != CONNECTION_OK) return;
  try {
    leave_pipeline();
  } catch (const StoreError&) {
    // The rollback below ends the transaction whatever the batch did.
  }
  if (open_ && !pipelined_) outside::PostgresResult(PQexec(conn_, "ROLLBACK"));
}

// As ISO text, which the server reads whatever its DateStyle.
void PostgresPayrollLoader::Values::date(DateField value) {
  const std::int64_t day = runtime::day_number(value);
  if (day <= 0)
    parameters.null();
  else
    parameters.iso_date(runtime::iso_date(day));
}

void PostgresPayrollLoader::Values::iso_date(const std::optional<std::string>& value) {
  if (value)
    parameters.iso_date(*value);
  else
    parameters.null();
}

std::string PostgresPayrollLoader::cannot_add_to(Table table) {
  return std::string("cannot add a row to ") + table_name(table);
}

PayrollLoader::RowValues& PostgresPayrollLoader::row(Table) {
  values_.parameters.clear();
  return values_;
}

const std::string& PostgresPayrollLoader::prepared(Table table) {
  const PostgresParameters& p = values_.parameters;
  auto key = std::make_pair(table, std::vector<Oid>(p.types(), p.types() + p.count()));
  const auto found = statements_.find(key);
  if (found != statements_.end()) return found->second;
  const std::string name = "tarvos_fill_" + std::to_string(statements_.size());
  if (PQsendPrepare(conn_, name.c_str(), inserts_[static_cast<std::size_t>(table)].c_str(), p.count(), p.types()) != 1)
    throw StoreError("cannot fill the payroll: " + outside::failure_text(conn_, nullptr));
  batch_.push_back(table);
  return statements_.emplace(std::move(key), name).first->second;
}

void PostgresPayrollLoader::insert(Table table) {
  const std::string& name = prepared(table);
  // A text parameter in text format is read up to its first NUL; every text
  // goes in binary format with its length, and a date text holds no NUL.
  const PostgresParameters::Arrays a = values_.parameters.arrays();
  if (PQsendQueryPrepared(conn_, name.c_str(), values_.parameters.count(), a.values.data(), a.lengths.data(),
                          a.formats.data(), 0) != 1)
    throw StoreError(cannot_add_to(table) + ": " + outside::failure_text(conn_, nullptr));
  batch_.push_back(table);
  if (batch_.size() >= rows_a_batch) finish_batch();
}

void PostgresPayrollLoader::finish_batch() {
  if (PQpipelineSync(conn_) != 1) throw StoreError("cannot fill the payroll: " + outside::failure_text(conn_, nullptr));
  std::string refusal;
  for (const Table table : batch_) {
    // Each command's results end with a null; one aborted by an earlier
    // refusal comes back as PGRES_PIPELINE_ABORTED.
    while (PGresult* raw = PQgetResult(conn_)) {
      const outside::PostgresResult result(raw);
      const ExecStatusType status = PQresultStatus(raw);
      if (refusal.empty() && status != PGRES_COMMAND_OK && status != PGRES_PIPELINE_ABORTED)
        refusal = cannot_add_to(table) + ": " + outside::failure_text(conn_, raw);
    }
    if (PQstatus(conn_) != CONNECTION_OK && refusal.empty())
      refusal = cannot_add_to(table) + ": " + outside::failure_text(conn_, nullptr);
  }
  batch_.clear();
  const outside::PostgresResult sync(PQgetResult(conn_));
  if (refusal.empty() && PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC)
    refusal = "cannot fill the payroll: " + outside::failure_text(conn_, sync.get());
  if (!refusal.empty()) throw StoreError(refusal);
}

void PostgresPayrollLoader::leave_pipeline() {
  if (!pipelined_) return;
  // Whatever the batch did, the connection leaves pipeline mode with nothing
  // pending, so that its next statement goes the ordinary way.
  struct Leave {
    PostgresPayrollLoader& loader;
    ~Leave() {
      if (PQexitPipelineMode(loader.conn_) == 1) loader.pipelined_ = false;
    }
  } leave{*this};
  finish_batch();
}

void PostgresPayrollLoader::commit() {
  leave_pipeline();
  const outside::PostgresResult result = exec_statement(conn_, "COMMIT", "cannot fill the payroll");
  open_ = false;
}

}  // namespace host
