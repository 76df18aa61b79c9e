// The settings and switches of a payroll held in memory for one
// liquidation: they are few and every loan reads several of them, so the
// run reads each table once instead of sending a statement for every
// look-up.  A snapshot answers exactly as the statements would: the keys it
// is given are the stored keys folded as the engine's upper(rtrim(...))
// folds them (by the engine, or for text keys by the reader itself), a
// look-up's key is matched with trailing blanks insignificant and ASCII case
// ignored, and among rows of equal keys the first the table delivers wins.
// A value that could not be read is kept as its refusal, so that only the
// loans that look it up fail, with the message the statement would give.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace outside {

// The tables hold more rows than this: the look-ups go to the engine, so
// that memory stays small whatever the tables hold.
inline constexpr long long most_rows_in_a_snapshot = 100000;

class SettingsSnapshot {
 public:
  // A stored value, or why it cannot be read as text.
  struct Value {
    std::string text;
    std::string refusal;
  };

  // Rows in the order the table delivers them; the keys already folded.
  void add_setting(std::string concept_key, std::string name_key, Value value);
  void add_switch(std::string name_key, Value value);
  // Sorts the rows for the look-ups; after it the snapshot is read-only and
  // may be shared by every worker thread.
  void seal();

  // The value of (concept_code, name); nothing when unset; throws
  // std::invalid_argument with the refusal of an unreadable value.
  std::optional<std::string> setting(std::string_view concept_code, std::string_view name) const;
  std::optional<std::string> switch_value(std::string_view name) const;

 private:
  struct Row {
    std::string first_key, second_key;  // a switch has no second key
    Value value;
    std::size_t order;  // place in the table, so that the first of equal keys wins
  };

  static std::optional<std::string> answer(const std::vector<Row>& rows, std::string_view first,
                                           std::string_view second);

  std::vector<Row> settings_, switches_;
};

}  // namespace outside
