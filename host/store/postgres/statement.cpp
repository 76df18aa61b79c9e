/*
 * Gathers typed values for a statement's parameters and runs statements through libpq, turning a
 * failure into a StoreError. The adders append to parallel lists, so the order of the calls
 * decides which value is $1, $2 and so on. arrays() then lends those lists to PQexecParams as raw
 * pointers. Both ways of running a statement check the result alike and return it with its fields
 * as text.
 */
#include "host/store/postgres/statement.h"

#include <bit>
#include <charconv>

#include "host/store/payroll_store.h"
#include "outside/engines/postgres/errors.h"
#include "outside/engines/postgres/values.h"

namespace host {

namespace {

// The type OIDs of the server's catalog.
constexpr Oid int4_type = 23;
constexpr Oid text_type = 25;
constexpr Oid float8_type = 701;
constexpr Oid numeric_type = 1700;
constexpr Oid unknown_type = 0;  // the server infers it from the column

constexpr int text_format = 0;
constexpr int binary_format = 1;

// Shifts work on the value, not on its memory, so the bytes come out most significant first on any
// host: a 32-bit 258 gives 00 00 01 02.
template <typename Word>
std::string big_endian_bytes(Word host_order) {
  std::string bytes(sizeof(Word), '\0');
  for (std::size_t i = 0; i < sizeof(Word); ++i)
    bytes[i] = static_cast<char>((host_order >> (8 * (sizeof(Word) - 1 - i))) & 0xff);
  return bytes;
}

// A query that finds no rows still counts as success (PGRES_TUPLES_OK). A null result, as libpq
// gives when out of memory, reads as a fatal error and throws.
void require_success(PGconn* connection, const outside::PostgresResult& result, const std::string& doing) {
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw StoreError(doing + ": " + outside::failure_text(connection, result.get()));
}

}  // namespace

void PostgresParameters::add(Oid type, std::optional<std::string> bytes, int format) {
  types_.push_back(type);
  bytes_.push_back(std::move(bytes));
  formats_.push_back(format);
}

void PostgresParameters::text(std::string_view value) { add(text_type, std::string(value), binary_format); }

void PostgresParameters::optional_text(const std::optional<std::string>& value) {
  if (value)
    text(*value);
  else
    null();
}

void PostgresParameters::iso_date(std::string_view value) {
  // Sent as text, which libpq reads up to a NUL: a date holding one would be
  // read as another.
  if (value.find('\0') != std::string_view::npos) throw StoreError("a date holds a NUL character");
  add(unknown_type, std::string(value), text_format);
}

void PostgresParameters::text_array(const std::vector<std::string>& elements) {
  std::string array = "{";
  for (const std::string& element : elements) {
    // Sent as text, which libpq reads up to a NUL.
    if (element.find('\0') != std::string::npos) throw StoreError("a code holds a NUL character");
    outside::append_array_element(array, element);
  }
  // No elements give "{}", an empty array that matches nothing under = ANY, unlike NULL, which
  // scope_rows_sql takes as not narrowed.
  add(unknown_type, array + "}", text_format);
}

void PostgresParameters::null() { add(unknown_type, std::nullopt, text_format); }

void PostgresParameters::real(double value) {
  add(float8_type, big_endian_bytes(std::bit_cast<std::uint64_t>(value)), binary_format);
}

void PostgresParameters::decimal(double value) {
  char digits[32];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  // to_chars writes no terminator; the std::string adds the NUL that ends a text-format value.
  add(numeric_type, std::string(digits, end.ptr), text_format);
}

void PostgresParameters::integer(std::int32_t value) {
  // The cast keeps the two's complement bits that int4 uses: -1 goes as ff ff ff ff.
  add(int4_type, big_endian_bytes(static_cast<std::uint32_t>(value)), binary_format);
}

void PostgresParameters::clear() {
  types_.clear();
  bytes_.clear();
  formats_.clear();
}

PostgresParameters::Arrays PostgresParameters::arrays() const {
  Arrays a;
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    // A null pointer means SQL NULL; an empty text keeps a non-null pointer with length 0, so the
    // two stay distinct.
    a.values.push_back(bytes_[i] ? bytes_[i]->data() : nullptr);
    a.lengths.push_back(bytes_[i] ? static_cast<int>(bytes_[i]->size()) : 0);
  }
  a.formats = formats_;
  return a;
}

outside::PostgresResult exec_with_parameters(PGconn* connection, const std::string& sql,
                                             const PostgresParameters& parameters, const std::string& doing) {
  // A text parameter in text format is read up to its first NUL; every text
  // goes in binary format with its length, and a date text holds no NUL.
  const PostgresParameters::Arrays a = parameters.arrays();
  outside::PostgresResult result(PQexecParams(connection, sql.c_str(), parameters.count(), parameters.types(),
                                              a.values.data(), a.lengths.data(), a.formats.data(), text_format));
  // The result already has its owner here, so a throw still frees it.
  require_success(connection, result, doing);
  return result;
}

outside::PostgresResult exec_statement(PGconn* connection, const std::string& sql, const std::string& doing) {
  outside::PostgresResult result(PQexec(connection, sql.c_str()));
  require_success(connection, result, doing);
  return result;
}

}  // namespace host
