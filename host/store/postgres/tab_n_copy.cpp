#include "host/store/postgres/tab_n_copy.h"

#include <bit>
#include <cstdint>

#include "host/store/postgres/statement.h"
#include "outside/engines/postgres/errors.h"
#include "outside/engines/postgres/result.h"
#include "outside/engines/postgres/values.h"

namespace host {

namespace {

constexpr const char* copy_sql =
    "COPY TAB_N (CPR_ID, TNM_ID, EMPLEADO, N_PRESTAMO, SEQ, CPTO, VALOR) FROM STDIN (FORMAT binary)";

// The seven columns with the types whose binary forms the batch writes,
// counted per column: a TAB_N takes COPY when the count is seven.  The OIDs
// are the server catalog's: text 25, varchar 1043, bpchar 1042, int4 23,
// int8 20, float8 701.
constexpr const char* shape_sql = R"(
SELECT count(*) FILTER (WHERE a.attname IN ('cpr_id', 'tnm_id', 'empleado', 'n_prestamo', 'cpto')
                          AND a.atttypid IN (25, 1043, 1042)
                        OR a.attname = 'seq' AND a.atttypid IN (23, 20)
                        OR a.attname = 'valor' AND a.atttypid = 701),
       bool_or(a.attname = 'seq' AND a.atttypid = 20)
FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid
WHERE c.oid = to_regclass('TAB_N') AND c.relkind = 'r' AND NOT c.relhasrules AND NOT c.relrowsecurity
  AND NOT EXISTS (SELECT FROM pg_trigger t WHERE t.tgrelid = c.oid AND NOT t.tgisinternal)
  AND a.attnum > 0 AND NOT a.attisdropped AND a.attgenerated = '' AND a.attidentity = ''
  AND a.attname IN ('cpr_id', 'tnm_id', 'empleado', 'n_prestamo', 'seq', 'cpto', 'valor'))";

// The file's signature, its flags (none) and the length of its header
// extension (none).
constexpr std::string_view copy_header("PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0", 19);
constexpr std::string_view copy_trailer("\377\377", 2);  // a field count of -1
constexpr int fields_per_row = 7;

template <typename Word>
void append_big_endian(std::string& out, Word host_order) {
  for (std::size_t i = 0; i < sizeof(Word); ++i)
    out += static_cast<char>((host_order >> (8 * (sizeof(Word) - 1 - i))) & 0xff);
}

// Reads every result of the COPY; the server's first refusal, if any.
std::optional<std::string> copy_refusal(PGconn* connection) {
  std::optional<std::string> refusal;
  while (PGresult* raw = PQgetResult(connection)) {
    const outside::PostgresResult result(raw);
    if (PQresultStatus(raw) != PGRES_COMMAND_OK && !refusal) refusal = outside::failure_text(connection, raw);
  }
  return refusal;
}

}  // namespace

std::optional<TabNCopyShape> tab_n_copy_shape(PGconn* connection) {
  const outside::PostgresResult shape = exec_statement(connection, shape_sql, "writing TAB_N");
  if (outside::field_text(shape.get(), 0, 0) != "7") return std::nullopt;
  return TabNCopyShape{outside::field_text(shape.get(), 0, 1) == "t"};
}

void TabNCopyBatch::add_bytes(std::string_view bytes) {
  append_big_endian(data_, static_cast<std::uint32_t>(bytes.size()));
  data_ += bytes;
}

void TabNCopyBatch::add(std::string_view period_id, std::string_view payroll_type_id, const ResultRow& row,
                        double amount) {
  if (rows_ == 0) data_ = copy_header;
  append_big_endian(data_, static_cast<std::uint16_t>(fields_per_row));
  add_bytes(period_id);
  add_bytes(payroll_type_id);
  add_bytes(row.employee);
  add_bytes(row.loan);
  if (shape_.seq_is_bigint) {
    append_big_endian(data_, std::uint32_t{8});
    append_big_endian(data_, static_cast<std::uint64_t>(static_cast<std::int64_t>(row.seq)));
  } else {
    append_big_endian(data_, std::uint32_t{4});
    append_big_endian(data_, static_cast<std::uint32_t>(row.seq));
  }
  add_bytes(row.concept_code);
  append_big_endian(data_, std::uint32_t{8});
  append_big_endian(data_, std::bit_cast<std::uint64_t>(amount));
  ++rows_;
}

void TabNCopyBatch::send(PGconn* connection, const std::string& doing) {
  const std::string data = std::move(data_) + std::string(copy_trailer);
  data_.clear();
  rows_ = 0;
  // The server answers COPY with its readiness for the rows, or with its
  // refusal (TAB_N's privileges, say), the statement then over.
  const outside::PostgresResult started(PQexec(connection, copy_sql));
  if (PQresultStatus(started.get()) != PGRES_COPY_IN)
    throw StoreError(doing + ": " + outside::failure_text(connection, started.get()));
  const bool sent = PQputCopyData(connection, data.data(), static_cast<int>(data.size())) == 1;
  // A batch that could not be sent whole is ended as failed, so that the
  // server stores none of it and leaves the COPY.
  const bool ended = PQputCopyEnd(connection, sent ? nullptr : "the rows could not be sent") == 1;
  const std::optional<std::string> refusal = copy_refusal(connection);
  if (refusal) throw StoreError(doing + ": " + *refusal);
  if (!sent || !ended) throw StoreError(doing + ": " + outside::failure_text(connection, nullptr));
}

}  // namespace host
