// Running a statement with parameters on the store's PostgreSQL connection.
// Every value travels as a parameter, never inside the statement's text:
// texts as their bytes (binary text, so that no quoting or escaping applies),
// reals as binary float8 (the exact bits, whatever the session's digits)
// or, for a numeric column, as their shortest exact decimal text,
// whole numbers as binary int4.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outside/engines/postgres/result.h"

namespace host {

class PostgresParameters {
 public:
  void text(std::string_view value);
  void optional_text(const std::optional<std::string>& value);
  // A date as ISO text ("YYYY-MM-DD"), which the server reads whatever its DateStyle.
  void iso_date(std::string_view value);
  // An array of texts, of the type its place in the statement asks for (the
  // column's own, in `COLUMN = ANY($n)`).
  void text_array(const std::vector<std::string>& elements);
  void null();
  void real(double value);
  // A real as the shortest decimal that reads back as it, typed numeric: a
  // numeric column without precision or scale keeps it exactly, where the
  // server's own cast of a float8 keeps only 15 digits.
  void decimal(double value);
  void integer(std::int32_t value);

  int count() const { return static_cast<int>(types_.size()); }
  void clear();

  // The arrays libpq takes; valid until the next change.
  struct Arrays {
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
  };
  Arrays arrays() const;
  const Oid* types() const { return types_.data(); }

 private:
  void add(Oid type, std::optional<std::string> bytes, int format);

  std::vector<Oid> types_;
  std::vector<std::optional<std::string>> bytes_;
  std::vector<int> formats_;
};

// Runs `sql` with `parameters`; throws StoreError "<doing>: <server's
// message>" unless it succeeds.
outside::PostgresResult exec_with_parameters(PGconn* connection, const std::string& sql,
                                             const PostgresParameters& parameters, const std::string& doing);

// Runs a statement without parameters; throws StoreError as above.
outside::PostgresResult exec_statement(PGconn* connection, const std::string& sql, const std::string& doing);

}  // namespace host
