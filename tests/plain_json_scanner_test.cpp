// The quick scanner of plain JSON against the JSON library's parser: on plain
// text both must hand the same events with the same values (reals to the
// bit); on anything else the scanner must stop and leave the text to the
// library, never hand an event the library would not.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <string>

#include "host/plain_json_scanner.h"

namespace {

// Writes down every event; refuses none, unless told to refuse the one
// after a given count.
struct EventLog {
  std::string log;
  // Number of events to accept before refusing one: 0 refuses the first. The default of -1 only
  // moves further from zero as events come, so nothing is refused.
  int refuse_at = -1;

  // The refused event is not logged, so the log then holds exactly the accepted ones. The counter
  // goes on to -1 after the refusal, which means that a scanner calling again would have its extra
  // events logged and be caught by the count.
  bool note(const std::string& event) {
    if (refuse_at-- == 0) return false;
    log += event + "\n";
    return true;
  }
  bool null() { return note("null"); }
  bool boolean(bool v) { return note(v ? "true" : "false"); }
  bool number_integer(std::int64_t v) { return note("integer " + std::to_string(v)); }
  bool number_unsigned(std::uint64_t v) { return note("unsigned " + std::to_string(v)); }
  // "%a" writes the double in hexadecimal without rounding, so two logs agree only if the values
  // do to the last bit, and -0.0 differs from 0.0. The number's source text is compared as well.
  bool number_float(double v, std::string_view text) {
    char bits[64];
    std::snprintf(bits, sizeof bits, "%a", v);
    return note("real " + std::string(bits) + " " + std::string(text));
  }
  bool string(std::string_view v) { return note("text '" + std::string(v) + "'"); }
  // JSON text has no binary values; the method is here because the library asks it of an event
  // handler.
  bool binary(nlohmann::json::binary_t&) { return note("binary"); }
  // The size is logged too, so the scanner must hand the same number as the library, which does
  // not know the size of a JSON object or array when it opens.
  bool start_object(std::size_t n) { return note("{ " + std::to_string(n)); }
  bool key(std::string_view k) { return note("key '" + std::string(k) + "'"); }
  bool end_object() { return note("}"); }
  bool start_array(std::size_t n) { return note("[ " + std::to_string(n)); }
  bool end_array() { return note("]"); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return note("error"); }
};

// The parser's own result is dropped: a text it rejects shows as an "error" line in the log.
std::string library_events(const std::string& text) {
  EventLog log;
  nlohmann::json::sax_parse(text, &log);
  return log.log;
}

// The log belongs to the caller, who can still read the events handed before a scan stopped.
host::PlainScan scanned(const std::string& text, EventLog& log) {
  return host::PlainJsonScanner<EventLog>(text, log).scan();
}

// The text is a std::string because one case holds a NUL byte, where a plain C string would end.
struct Text {
  const char* what;
  std::string json_text;
};

// The test library finds this by the type's namespace and shows the case's name instead of its raw
// bytes.
void PrintTo(const Text& t, std::ostream* os) { *os << t.what; }

class PlainText : public testing::TestWithParam<Text> {};

TEST_P(PlainText, ScannerHandsTheLibrarysEvents) {
  EventLog log;
  EXPECT_EQ(scanned(GetParam().json_text, log), host::PlainScan::taken);
  EXPECT_EQ(log.log, library_events(GetParam().json_text));
}

// The whole numbers reach both ends of 64 bits: 9223372036854775808 fits only the unsigned event.
// 9007199254740993 is 2^53 + 1, exact as a whole number, but with ".0" it is a real halfway
// between two doubles and rounds to the even 9007199254740992. A real too small for a double,
// 1e-400, is still plain text.
INSTANTIATE_TEST_SUITE_P(Scanned, PlainText, testing::Values(
    Text{"an empty object", "{}"},
    Text{"an empty array", "[]"},
    Text{"blanks of every kind", " \t\r\n{ \"a\" :\t[ 1 , {} , [ ] ] ,\"b\":null }\n "},
    Text{"nested objects and arrays", R"({"a": {"b": [{"c": [1, 2, {"d": "e"}]}]}, "f": [[], [[]]]})"},
    Text{"the literals", "[true, false, null]"},
    Text{"a scalar alone", "\"text\""},
    Text{"printable ASCII", R"(["~ !#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}"])"},
    Text{"the one-letter escapes", R"(["\"\\\/\b\f\n\r\t", "a\tb", "\\"])"},
    Text{"an escape in a key", R"({"a\nb": 1})"},
    Text{"whole numbers", "[0, -0, 7, -7, 18446744073709551615, -9223372036854775808, 9223372036854775808]"},
    Text{"reals", "[0.0, -0.0, 0.1, 1e5, 1E5, 1e+5, 1e-5, -2.5E-3, 123.456e7, 0.30000000000000004]"},
    Text{"reals at the edges of a double", "[1.7976931348623157e308, 4.9e-324, 2.2250738585072014e-308, 1e-400]"},
    Text{"reals that round", "[9007199254740993, 9007199254740993.0, 2.00000000000000011102230246251565404236316680908203125]"}));

class NotPlainText : public testing::TestWithParam<Text> {};

// Events may already have been handed when the scanner gives up, as with text after a complete
// value, so the log is only printed on failure and not checked.
TEST_P(NotPlainText, ScannerLeavesItToTheLibrary) {
  EventLog log;
  EXPECT_EQ(scanned(GetParam().json_text, log), host::PlainScan::not_plain) << log.log;
}

INSTANTIATE_TEST_SUITE_P(LeftToTheLibrary, NotPlainText, testing::Values(
    Text{"empty text", ""},
    Text{"blanks only", " \n"},
    Text{"a \\u escape", R"(["\u0041"])"},
    Text{"an unknown escape", R"(["\x"])"},
    Text{"an escape at the end", "[\"\\"},
    Text{"a byte beyond ASCII", "[\"\xc3\xb1\"]"},
    Text{"a control character", "[\"\t\"]"},
    Text{"DEL", "[\"\x7f\"]"},
    Text{"a byte order mark", "\xef\xbb\xbf{}"},
    Text{"a whole number beyond 64 bits", "[18446744073709551616]"},
    Text{"a negative beyond 64 bits", "[-9223372036854775809]"},
    Text{"a real beyond a double", "[1e309]"},
    Text{"a real too long to copy", "[0." + std::string(80, '1') + "]"},
    Text{"a leading zero", "[01]"},
    Text{"a point with no digits after", "[1.]"},
    Text{"a point with no digits before", "[.5]"},
    Text{"a sign alone", "[-]"},
    Text{"a plus sign", "[+1]"},
    Text{"an exponent with no digits", "[1e]"},
    Text{"NaN", "[NaN]"},
    Text{"a word cut short", "[tru]"},
    Text{"a trailing comma in an object", R"({"a": 1,})"},
    Text{"a trailing comma in an array", "[1,]"},
    Text{"a missing colon", R"({"a" 1})"},
    Text{"a key that is no text", "{1: 2}"},
    Text{"mismatched brackets", "[}"},
    Text{"text never closed", "[\"abc"},
    Text{"an object never closed", R"({"a": 1)"},
    Text{"text after the value", "{} x"},
    Text{"two values", "{} {}"},
    Text{"a NUL byte after the value", std::string("{}\0", 3)},
    Text{"nesting deeper than a case", std::string(40, '[') + std::string(40, ']')}));

// Refusals run from event 0, the opening brace, to event 7, the null. With 3 refused, the log must
// hold the brace, the key "a" and the bracket, and the number 1 is the one turned down.
TEST(PlainJsonScanner, StopsAtTheEventTheHandlerRefuses) {
  const std::string text = R"({"a": [1, "b"], "c": null})";
  const std::string all = library_events(text);
  for (int refused = 0; refused < 8; ++refused) {
    EventLog log;
    log.refuse_at = refused;
    ASSERT_EQ(scanned(text, log), host::PlainScan::refused) << refused;
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // log is a prefix of the library's. Every event ends in one newline and these texts contain
    // none, which makes the newline count the event count.
    EXPECT_EQ(all.rfind(log.log, 0), 0u) << "not the library's first events:\n" << log.log;
    EXPECT_EQ(std::count(log.log.begin(), log.log.end(), '\n'), refused);
  }
}

}  // namespace
