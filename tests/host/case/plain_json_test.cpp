// The plain JSON scanner against the JSON library's parser: on text it reads
// it must hand the same events with the same values, to the bit; where it
// stops, the events it handed must be the first of the library's; and it must
// read the plain text a case line is made of, or every case pays twice.
#include "host/case/plain_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;

// Every event as one line of text; a real by its bits, so that two reals
// print the same only when they are the same double.
class EventLog {
 public:
  explicit EventLog(std::string refuse_at = {}) : refuse_at_(std::move(refuse_at)) {}

  bool null() { return add("null"); }
  bool boolean(bool v) { return add(v ? "true" : "false"); }
  bool number_integer(std::int64_t v) { return add("integer " + std::to_string(v)); }
  bool number_unsigned(std::uint64_t v) { return add("unsigned " + std::to_string(v)); }
  bool number_float(double v, std::string_view text) {
    return add("real " + std::to_string(std::bit_cast<std::uint64_t>(v)) + " " + std::string(text));
  }
  bool string(std::string_view v) { return add("string [" + std::string(v) + "]"); }
  bool key(std::string_view v) { return add("key [" + std::string(v) + "]"); }
  bool start_object(std::size_t) { return add("{"); }
  bool end_object() { return add("}"); }
  bool start_array(std::size_t) { return add("["); }
  bool end_array() { return add("]"); }
  bool binary(nlohmann::json::binary_t&) { return add("binary"); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return add("error"); }

  const std::vector<std::string>& events() const { return events_; }

 private:
  bool add(std::string event) {
    events_.push_back(std::move(event));
    return refuse_at_.empty() || events_.back().find(refuse_at_) == std::string::npos;
  }

  std::string refuse_at_;
  std::vector<std::string> events_;
};

std::vector<std::string> library_events(const std::string& text, const std::string& refuse_at) {
  EventLog log(refuse_at);
  nlohmann::json::sax_parse(text, &log);
  return log.events();
}

const char* scan_name(host::PlainJsonScan s) {
  switch (s) {
    case host::PlainJsonScan::read: return "read";
    case host::PlainJsonScan::refused: return "refused";
    case host::PlainJsonScan::not_plain: return "not_plain";
  }
  return "?";
}

struct Text {
  const char* name;
  std::string json;
  host::PlainJsonScan expected;
  std::string refuse_at = {};  // the handler refuses the first event holding this
};

void PrintTo(const Text& t, std::ostream* os) { *os << t.name; }

class PlainJson : public testing::TestWithParam<Text> {};

TEST_P(PlainJson, HandsTheLibrarysEvents) {
  const Text& t = GetParam();
  EventLog log(t.refuse_at);
  const host::PlainJsonScan scan = host::PlainJsonReader(t.json, log).scan();
  EXPECT_STREQ(scan_name(scan), scan_name(t.expected));
  const std::vector<std::string> library = library_events(t.json, t.refuse_at);
  if (scan == host::PlainJsonScan::not_plain) {
    ASSERT_LE(log.events().size(), library.size());
    EXPECT_EQ(log.events(), std::vector<std::string>(library.begin(), library.begin() + log.events().size()));
  } else {
    EXPECT_EQ(log.events(), library);
    EXPECT_THAT(library.back(), testing::Not(HasSubstr("error")));
  }
}

using S = host::PlainJsonScan;

INSTANTIATE_TEST_SUITE_P(
    Texts, PlainJson,
    testing::Values(
        Text{"case_line",
             R"({"msp": {"EMPLEADO": "QH", "I": -3.0, "Per_I": 227030154, "F_Ult_Int": null, "Cuota": 2030.55},)"
             R"( "settings": [{"concept": "PRESTAMO", "name": "msp:debug", "value": "S   X"}], "ledger": []})",
             S::read},
        Text{"empty_containers_and_blanks", " \t{ \"a\" :\r\n[ ] , \"b\" : { } }\n", S::read},
        Text{"byte_order_mark", "\xEF\xBB\xBF{\"a\": 1}", S::read},
        Text{"one_letter_escapes", R"({"k\t": "a\"b\\c\/d\b\f\n\r\t", "x": "\\"})", S::read},
        Text{"utf8_text", "{\"\xC3\xA9\": \"\xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBF \xF4\x8F\xBF\xBF\"}", S::read},
        Text{"whole_numbers", R"([0, -0, 7, -7, 18446744073709551615, -9223372036854775808])", S::read},
        Text{"reals", R"([0.1, -0.0, 1e5, 1E+5, 2.5e-3, 4.9e-324, 1.7976931348623157e308, 0.30000000000000004])",
             S::read},
        Text{"literals", "[null, true, false]", S::read},
        Text{"refused_key", R"({"a": 1, "b": 2})", S::refused, "key [b]"},
        Text{"refused_value", R"({"a": [1, 2, 3]})", S::refused, "unsigned 2"},
        Text{"refused_end", R"({"a": {}})", S::refused, "}"},
        Text{"unicode_escape", R"({"a": "\u00e9"})", S::not_plain},
        Text{"unknown_escape", R"({"a": "\x"})", S::not_plain},
        Text{"unsigned_beyond_64_bits", "[18446744073709551616]", S::not_plain},
        Text{"integer_beyond_64_bits", "[-9223372036854775809]", S::not_plain},
        Text{"real_too_large", "[1e400]", S::not_plain}, Text{"real_too_small", "[1e-400]", S::not_plain},
        Text{"leading_zero", "[01]", S::not_plain}, Text{"bare_fraction", "[1.]", S::not_plain},
        Text{"bare_exponent", "[1e]", S::not_plain}, Text{"hex_number", "[0x10]", S::not_plain},
        Text{"control_character_in_text", "[\"a\tb\"]", S::not_plain},
        Text{"nul_in_text", std::string("[\"a\0b\"]", 7), S::not_plain},
        Text{"lone_continuation_byte", "[\"\x80\"]", S::not_plain},
        Text{"overlong_utf8", "[\"\xC0\xAF\", \"\xE0\x80\xAF\"]", S::not_plain},
        Text{"utf8_surrogate", "[\"\xED\xA0\x80\"]", S::not_plain},
        Text{"utf8_beyond_10FFFF", "[\"\xF4\x90\x80\x80\"]", S::not_plain},
        Text{"cut_utf8", "[\"\xE2\x82\"]", S::not_plain}, Text{"cut_text", "{\"a\": \"abc", S::not_plain},
        Text{"missing_colon", R"({"a" 1})", S::not_plain}, Text{"trailing_comma", R"({"a": 1,})", S::not_plain},
        Text{"wrong_closer", R"({"a": [1}})", S::not_plain}, Text{"text_after_the_value", R"({} x)", S::not_plain},
        Text{"two_values", "{} {}", S::not_plain}, Text{"empty_text", "", S::not_plain},
        Text{"misspelt_literal", "[nul]", S::not_plain},
        Text{"nesting_deeper_than_kept", std::string(20, '[') + std::string(20, ']'), S::not_plain}),
    [](const testing::TestParamInfo<Text>& info) { return std::string(info.param.name); });

}  // namespace
