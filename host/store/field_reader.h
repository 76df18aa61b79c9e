// What reading one result row into record fields is on every engine: the
// checks of host/store/field_checks.h, and a value that cannot go in is not
// stored and its reason is added to the row's problems instead of stopping
// the read, so that one pass lists everything wrong with a loan.  `Engine`
// (SqliteRowReader, PostgresRowReader) derives from FieldReader<Engine> and
// reads a column: `is_null(column)`; `text(column, name)`, NULL as empty
// text, or nothing when the reason was noted; `real(column, name)`, which
// throws std::invalid_argument with the reason; `whole_number(column)`, the
// column's value when it is stored as a whole number (NULL may read as 0).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/store/field_checks.h"
#include "outside/records/field_kinds.h"

namespace host {

template <typename Engine>
class FieldReader {
 public:
  explicit FieldReader(std::vector<std::string>& problems) : problems_(problems) {}

  std::string text_or_empty(int column, std::string_view name) { return engine().text(column, name).value_or(""); }

  template <typename Field>
  void text_field(Field& field, int column, std::string_view name) {
    field = "";  // an empty text, never a null pointer
    if (const auto value = engine().text(column, name)) note(text_refusal(name, *value, field));
  }
  // A code the trace or a message shows (host/store/field_checks.h).
  template <typename Field>
  void code_field(Field& field, int column, std::string_view name) {
    field = "";
    if (const auto value = engine().text(column, name)) note(code_refusal(name, *value, field));
  }
  // A key column, a code: its text exactly as stored, which also goes into `field`;
  // NULL is a problem (`null_reason`) and reads as empty text.
  template <typename Field>
  std::string key_field(Field& field, int column, std::string_view name, std::string_view null_reason) {
    field = "";
    if (engine().is_null(column)) {
      note(std::string(name) + " is NULL: " + std::string(null_reason));
      return {};
    }
    std::string value = text_or_empty(column, name);
    note(code_refusal(name, value, field));
    return value;
  }
  void date_field(DateField& field, int column, std::string_view name) {
    field = 0;
    if (const auto value = engine().text(column, name)) note(date_refusal(name, *value, field));
  }
  void real_field(double& field, int column, std::string_view name) {
    field = 0;
    try {
      const double value = engine().real(column, name);
      const std::string refusal = real_refusal(name, value);
      if (refusal.empty()) field = value;
      note(refusal);
    } catch (const std::invalid_argument& e) {
      note(e.what());
    }
  }
  void int32_field(std::int32_t& field, int column, std::string_view name) {
    field = 0;
    if (const auto whole = engine().whole_number(column)) {
      note(int32_refusal(name, *whole, field));
      return;
    }
    // A real, or text that reads as a number, must still be whole.
    try {
      note(int32_refusal(name, engine().real(column, name), field));
    } catch (const std::invalid_argument& e) {
      note(e.what());
    }
  }

 protected:
  void note(std::string reason) {
    if (!reason.empty()) problems_.push_back(std::move(reason));
  }

 private:
  Engine& engine() { return static_cast<Engine&>(*this); }

  std::vector<std::string>& problems_;
};

}  // namespace host
