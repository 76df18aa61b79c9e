// Where the JSON parser is inside a case while it reads it: the member whose
// value it is reading, named as the case reader names members (msp.I,
// ledger[0].Ref).  A failure of the parse itself, such as a number beyond the
// range of a real, can then name the member; and a member given twice in one
// object, which the parser would silently overwrite, is noticed.
//
// It is the parser's event handler: every event builds the case's document
// through the library's own document builder and moves the path along, so
// the text is read once with no per-value callback.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace host {

class MemberPath : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
  using builder = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;

 public:
  explicit MemberPath(nlohmann::json& document) : builder(document) {}

  // The parser's events (the builder's own, each also moving the path).
  bool null() { return value_done(builder::null()); }
  bool boolean(bool v) { return value_done(builder::boolean(v)); }
  bool number_integer(number_integer_t v) { return value_done(builder::number_integer(v)); }
  bool number_unsigned(number_unsigned_t v) { return value_done(builder::number_unsigned(v)); }
  bool number_float(number_float_t v, const string_t& text) { return value_done(builder::number_float(v, text)); }
  bool string(string_t& v) { return value_done(builder::string(v)); }
  bool binary(binary_t& v) { return value_done(builder::binary(v)); }
  bool start_object(std::size_t size);
  bool key(string_t& name);
  bool end_object();
  bool start_array(std::size_t size);
  bool end_array();

  // The member being read; empty at the top of the case.
  std::string current() const;

  // The first member given twice in the same object; empty when none was.
  const std::string& repeated() const { return repeated_; }

 private:
  // A level is reused by every object or array met at its depth, and its
  // names keep their storage, so reading a case allocates next to nothing.
  struct Level {
    bool array = false;
    std::size_t index = 0;          // array: the element being read
    std::vector<std::string> keys;  // object: the members met so far (a case's objects are small)
    std::size_t keys_met = 0;       // object: how many of keys are this object's
    std::size_t reading = none;     // object: the member being read, a place in keys
  };
  static constexpr std::size_t none = static_cast<std::size_t>(-1);
  bool value_done(bool accepted);
  void push_level(bool array);

  std::vector<Level> levels_;
  std::size_t depth_ = 0;  // levels_ in use; deeper ones are kept for their storage
  std::string repeated_;
};

}  // namespace host
