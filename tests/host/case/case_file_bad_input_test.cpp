// The case reader on hostile input: every malformed case is refused with a
// CaseError that names the member at fault (or says the text is not JSON),
// never with another exception, a crash or a value quietly made up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/case/case_file.h"
#include "printed_name.h"

namespace {

// One malformed input and the start of the refusal it must produce. The members are filled by
// position in the instantiations below, so their order matters; all three are strings, and
// swapping two of them would still compile.
struct BadCase {
  std::string what;  // shown when the case fails
  // A std::string and not a C string, because two of the NulCharacter inputs hold a real NUL byte.
  // They are joined from pieces with + '\0' +, since a single literal would be cut at that byte on
  // conversion.
  std::string input;
  // A long prefix pins the reason as well as the member; a short one such as "msp.Per_I:" pins
  // only the member and leaves the wording free. Keep the colon in short ones, so that a longer
  // member name cannot match. It must not be empty: an empty prefix matches every message, even
  // "(accepted)".
  std::string named;  // how the error message must begin
};

// Prints the label alone. GoogleTest looks for this function in the namespace of BadCase, so the
// two must stay together.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.what; }

// Builds the text flat, without recursion: depth 3 gives "[[[]]]", and with closed false "[[[".
// The first is valid JSON and has to be refused for its kind, the second is refused as not JSON.
std::string nested_arrays(std::size_t depth, bool closed = true) {
  return std::string(depth, '[') + (closed ? std::string(depth, ']') : std::string());
}

// Turns the result of parse_case into text that the tests can compare. Only CaseError is caught,
// so a std::bad_alloc or an exception of the JSON library would escape and fail the test, which is
// how the promise of never another exception is checked.
std::string message_of(const std::string& input) {
  try {
    // The case that comes back is dropped on purpose; reaching the line after the try block is
    // what shows that the input was accepted.
    host::parse_case(input);
  } catch (const host::CaseError& e) {
    // Copies the text into the returned string, because the pointer from what() is good only as
    // long as the exception object lives.
    return e.what();
  }
  // Starts with a parenthesis, which none of the expected messages does, so an accepted input
  // fails its test and the failure says why.
  return "(accepted)";
}

// Shared by every instantiation below; a new group needs its own prefix, and GoogleTest requires
// distinct test names within a group. Some inputs fix which rule wins. An unknown record holding
// deep arrays is refused for its name, not its kind, and a record repeated as MSP is reported
// under the spelling msp. Widths count bytes, not letters: 20 times Ñ is 40 bytes in UTF-8 and too
// long for a field of 20.
class RefusedCase : public testing::TestWithParam<BadCase> {};

TEST_P(RefusedCase, NamesTheMember) {
  const BadCase& c = GetParam();
  const std::string message = message_of(c.input);
  // rfind with position 0 can match only at the very start, so this is a starts-with test. For
  // "msp.Cuota: must be a number, not text" it returns 0 when the prefix fits and npos otherwise.
  // The whole message is printed on failure, since the comparison itself would show only two
  // positions.
  EXPECT_EQ(message.rfind(c.named, 0), 0u) << c.what << "\n  message: " << message;
}

// 100000 opening and 100000 closing brackets, 200000 bytes in all, built once and used by five of
// the DeepNesting cases. Code that spent a stack frame on each level, in parsing or in destroying
// the result, would need 100000 frames. Lowering the depth would weaken that check.
const std::string deep = nested_arrays(100000);

// Text where a number belongs, and other values of the wrong kind.
INSTANTIATE_TEST_SUITE_P(
    WrongKind, RefusedCase,
    testing::Values(
        BadCase{"installment as text", R"({"msp": {"Cuota": "500"}})", "msp.Cuota: must be a number, not text"},
        BadCase{"rate as a boolean", R"({"msp": {"I": true}})", "msp.I: must be a number, not a boolean"},
        BadCase{"period cap as text", R"({"tnm": {"Dias_Max": "30"}})", "tnm.Dias_Max: must be a number, not text"},
        BadCase{"balance as text", R"({"balances": [{"concept": "K", "loan": "P", "balance": "1e3"}]})",
                "balances[0].balance: must be a number, not text"},
        BadCase{"ledger amount as an object", R"({"ledger": [{"Ref": "R"}, {"Valor": {}}]})",
                "ledger[1].Valor: must be a number, not an object"},
        BadCase{"days as text", R"({"msp": {"Amortizacion": "30"}})",
                "msp.Amortizacion: must be a whole number, not text"},
        BadCase{"date as a number", R"({"cpr": {"F_Fin": 20210131}})", "cpr.F_Fin: must be text, not a number"},
        BadCase{"employee as a number", R"({"msp": {"EMPLEADO": 1001}})", "msp.EMPLEADO: must be text, not a number"},
        BadCase{"switch value as a number", R"({"switches": {"MSPDEBUGINT": 1}})",
                "switches.MSPDEBUGINT: must be text"},
        BadCase{"a record as an array", R"({"cmp": ["K01"]})", "cmp: must be an object, not an array"},
        BadCase{"a ledger row as text", R"({"ledger": ["R1"]})", "ledger[0]: must be an object, not text"}),
    test_support::PrintedName());

// Dates that are no calendar date, or outside 1801-01-01 to 9999-12-31.
INSTANTIATE_TEST_SUITE_P(
    BadDate, RefusedCase,
    testing::Values(
        BadCase{"30 February", R"({"cpr": {"F_Fin": "2021-02-30"}})", "cpr.F_Fin: '2021-02-30' is not a calendar date"},
        BadCase{"29 February of a common year", R"({"msp": {"F_Ult_Dscto": "2023-02-29"}})",
                "msp.F_Ult_Dscto: '2023-02-29'"},
        BadCase{"29 February 1900", R"({"msp": {"F_Inicio": "1900-02-29"}})", "msp.F_Inicio: '1900-02-29'"},
        BadCase{"month 13", R"({"cpr": {"F_Ini": "2021-13-01"}})", "cpr.F_Ini: '2021-13-01'"},
        BadCase{"day 0", R"({"msp": {"F_Ult_Int": "2021-01-00"}})", "msp.F_Ult_Int: '2021-01-00'"},
        BadCase{"before the first day", R"({"cpr": {"F_Ini": "1800-12-31"}})", "cpr.F_Ini: '1800-12-31'"},
        BadCase{"year 0", R"({"cpr": {"F_Ini": "0000-01-01"}})", "cpr.F_Ini: '0000-01-01'"},
        BadCase{"five-digit year", R"({"cpr": {"F_Fin": "10000-01-01"}})", "cpr.F_Fin: '10000-01-01'"},
        BadCase{"single-digit month and day", R"({"cpr": {"F_Fin": "2021-2-3"}})", "cpr.F_Fin: '2021-2-3'"},
        BadCase{"slashes", R"({"cpr": {"F_Fin": "2021/02/03"}})", "cpr.F_Fin: '2021/02/03'"},
        BadCase{"a leading blank", R"({"cpr": {"F_Fin": " 2021-02-03"}})", "cpr.F_Fin: ' 2021-02-03'"},
        BadCase{"a time of day", R"({"cpr": {"F_Fin": "2021-02-03T00:00"}})", "cpr.F_Fin: '2021-02-03T00:00'"},
        BadCase{"a sign", R"({"cpr": {"F_Fin": "+2021-02-03"}})", "cpr.F_Fin: '+2021-02-03'"},
        BadCase{"a ledger date", R"({"ledger": [{"Ref": "R"}, {"FECHA": "2021-04-31"}]})",
                "ledger[1].FECHA: '2021-04-31'"}),
    test_support::PrintedName());

// A NUL character cannot be held by a ztext field, nor passed to SQL as a key.
INSTANTIATE_TEST_SUITE_P(
    NulCharacter, RefusedCase,
    testing::Values(
        BadCase{"in the employee code", R"({"msp": {"EMPLEADO": "E\u00001"}})", "msp.EMPLEADO: holds a NUL character"},
        BadCase{"in the day-count type", R"({"msp": {"Tp_Dias": "\u0000"}})", "msp.Tp_Dias: holds a NUL character"},
        BadCase{"in a setting value", R"({"settings": [{"concept": "K", "name": "Msp:DEBUG", "value": "S\u0000"}]})",
                "settings[0].value: holds a NUL character"},
        BadCase{"in a switch", R"({"switches": {"MSPDEBUGINT": "1\u0000"}})",
                "switches.MSPDEBUGINT: holds a NUL character"},
        BadCase{"in a ledger reference", R"({"ledger": [{"Ref": "R\u0000"}]})", "ledger[0].Ref: holds a NUL character"},
        BadCase{"a raw NUL byte inside a text", std::string("{\"msp\": {\"EMPLEADO\": \"E") + '\0' + "1\"}}",
                "not JSON"},
        BadCase{"a raw NUL byte between members", std::string("{\"msp\": {}") + '\0' + "}", "not JSON"}),
    test_support::PrintedName());

// Values longer than their field are refused, never cut.
INSTANTIATE_TEST_SUITE_P(
    Overlong, RefusedCase,
    testing::Values(
        BadCase{"employee of 21", R"({"msp": {"EMPLEADO": "123456789012345678901"}})",
                "msp.EMPLEADO: '123456789012345678901' is 21"},
        BadCase{"loan number of 21", R"({"msp": {"N_Prestamo": "PPPPPPPPPPPPPPPPPPPPP"}})", "msp.N_Prestamo:"},
        BadCase{"employee of 20 letters that take 2 bytes each", R"({"msp": {"EMPLEADO": "ÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑ"}})",
                "msp.EMPLEADO:"},
        BadCase{"interest mode of 2", R"({"msp": {"Pag_Interes": "AV"}})", "msp.Pag_Interes:"},
        BadCase{"day-count type of 2", R"({"msp": {"Tp_Dias": "J "}})", "msp.Tp_Dias:"},
        BadCase{"capital concept of 11", R"({"cmp": {"Cpto_K": "CAPITAL1234"}})", "cmp.Cpto_K:"},
        BadCase{"interest concept of 5", R"({"cmp": {"Cpto_I": "INTER"}})",
                "cmp.Cpto_I: 'INTER' is 5 bytes long, the field holds 4"},
        BadCase{"charge concept of 11", R"({"cmp": {"Cpto_Adic": "ADICIONAL12"}})", "cmp.Cpto_Adic:"},
        BadCase{"ledger reference of 21", R"({"ledger": [{"Ref": "REF-00000000000000001"}]})", "ledger[0].Ref:"}),
    test_support::PrintedName());

// Whole-number fields outside the int32 range or with a fraction.
INSTANTIATE_TEST_SUITE_P(
    Int32Range, RefusedCase,
    testing::Values(BadCase{"one above the largest", R"({"msp": {"Amortizacion": 2147483648}})",
                            "msp.Amortizacion: 2147483648 is out of the int32 range"},
                    BadCase{"one below the smallest", R"({"msp": {"Per_I": -2147483649}})",
                            "msp.Per_I: -2147483649 is out of the int32 range"},
                    BadCase{"beyond 64 bits", R"({"msp": {"Per_I": 18446744073709551616}})", "msp.Per_I:"},
                    BadCase{"largest unsigned 64-bit", R"({"msp": {"Per_I": 18446744073709551615}})", "msp.Per_I:"},
                    BadCase{"as a real beyond the range", R"({"msp": {"Amortizacion": 3e9}})", "msp.Amortizacion:"},
                    BadCase{"with a fraction", R"({"msp": {"Per_I": 15.5}})", "msp.Per_I: 15.5 is not a whole number"},
                    BadCase{"a tiny fraction", R"({"msp": {"Amortizacion": 5e-324}})", "msp.Amortizacion:"},
                    BadCase{"beyond the range of a real", R"({"msp": {"Amortizacion": 1e400}})",
                            "msp.Amortizacion: is not a finite number"}),
    test_support::PrintedName());

// Numbers beyond the range of a real: named like any other bad value.
INSTANTIATE_TEST_SUITE_P(
    HugeNumber, RefusedCase,
    testing::Values(BadCase{"rate 1e400", R"({"msp": {"I": 1e400}})", "msp.I: is not a finite number"},
                    BadCase{"installment -1e400", R"({"msp": {"EMPLEADO": "E", "Cuota": -1e400}})",
                            "msp.Cuota: is not a finite number"},
                    BadCase{"balance 2e308", R"({"balances": [{"concept": "K", "loan": "P", "balance": 2e308}]})",
                            "balances[0].balance: is not a finite number"},
                    BadCase{"ledger amount with a huge exponent",
                            R"({"ledger": [{"Ref": "R"}, {"Ref": "S", "Vlr_Desc": 1e99999999999}]})",
                            "ledger[1].Vlr_Desc: is not a finite number"},
                    BadCase{"as the whole case", "1e400", "the case: is not a finite number"}),
    test_support::PrintedName());

// Deep nesting: refused by kind at the first level that is wrong, without
// running out of stack on the way in or out.
INSTANTIATE_TEST_SUITE_P(
    DeepNesting, RefusedCase,
    testing::Values(
        BadCase{"as a record", R"({"msp": )" + deep + "}", "msp: must be an object, not an array"},
        BadCase{"as a ledger row", R"({"ledger": )" + deep + "}", "ledger[0]: must be an object, not an array"},
        BadCase{"as a field", R"({"ledger": [{"Ref": )" + deep + "}]}", "ledger[0].Ref: must be text, not an array"},
        BadCase{"under an unknown record", R"({"loan": )" + deep + "}", "loan: unknown record"},
        BadCase{"as the whole case", deep, "a case must be a JSON object, not an array"},
        BadCase{"never closed", R"({"msp": )" + nested_arrays(100000, false), "not JSON"}),
    test_support::PrintedName());

// Members given twice, in the same spelling or another case, and names the
// case does not know.
INSTANTIATE_TEST_SUITE_P(
    RepeatedOrUnknown, RefusedCase,
    testing::Values(BadCase{"a field twice", R"({"msp": {"Cuota": 100, "Cuota": 200}})", "msp.Cuota: given twice"},
                    BadCase{"a record twice", R"({"cmp": {}, "cmp": {"Cpto_K": "K"}})", "cmp: given twice"},
                    BadCase{"a switch twice", R"({"switches": {"MSPDEBUGINT": "1", "MSPDEBUGINT": "0"}})",
                            "switches.MSPDEBUGINT: given twice"},
                    BadCase{"a field twice in a ledger row", R"({"ledger": [{}, {"Ref": "A", "Ref": "B"}]})",
                            "ledger[1].Ref: given twice"},
                    BadCase{"a record in another case", R"({"msp": {}, "MSP": {}})", "msp: given twice"},
                    BadCase{"an unknown field", R"({"tnm": {"Dias": 30}})", "tnm.Dias: unknown field"},
                    BadCase{"an unknown ledger field", R"({"ledger": [{"Amount": 1}]})",
                            "ledger[0].Amount: unknown field"}),
    test_support::PrintedName());

// Text that is no JSON object at all.
INSTANTIATE_TEST_SUITE_P(
    NotACase, RefusedCase,
    testing::Values(BadCase{"empty input", "", "not JSON"}, BadCase{"blanks only", " \n\t ", "not JSON"},
                    BadCase{"trailing text", R"({"msp": {}} and more)", "not JSON"},
                    BadCase{"two cases on one line", "{} {}", "not JSON"},
                    BadCase{"a missing colon", R"({"msp": {"F_Inicio" "2021-01-01"}})", "not JSON"},
                    BadCase{"bytes that are not UTF-8", "{\"msp\": {\"EMPLEADO\": \"\xff\xfe\"}}", "not JSON"},
                    BadCase{"a lone surrogate", R"({"msp": {"EMPLEADO": "\ud800"}})", "not JSON"},
                    BadCase{"NaN", R"({"msp": {"I": NaN}})", "not JSON"},
                    BadCase{"a number as the case", "42", "a case must be a JSON object, not a number"},
                    BadCase{"null as the case", "null", "a case must be a JSON object, not null"}),
    test_support::PrintedName());

// The edges the reader must still accept: the refusals above are not bought
// by refusing good values.
TEST(CaseReaderEdges, AcceptsTheLastValidValues) {
  // Called without message_of, so a refusal escapes as an exception and fails the test. Each value
  // is the last good neighbour of one refused above: EMPLEADO has 20 bytes where 21 is refused,
  // Cpto_K 10 where 11 is, 1801-01-01 follows the refused 1800-12-31, and 2024 has the 29 February
  // that 2023 lacks.
  const host::LoanCase c = host::parse_case(R"({
    "msp": {"EMPLEADO": "12345678901234567890", "Amortizacion": 2147483647, "Per_I": -2147483648,
            "I": 1.7976931348623157e308, "Cuota": -1e308, "Vlr_Base": 5e-324, "F_Inicio": "1801-01-01",
            "F_Ult_Int": "9999-12-31", "F_Ult_Dscto": "2024-02-29"},
    "cmp": {"Cpto_I": "INTE", "Cpto_K": "CAPITAL123"},
    "ledger": [{"Ref": "REF-0000000000000001", "Valor": 2147483647.0}]})");
  EXPECT_EQ(c.msp.Amortizacion, 2147483647);
  // The literal 2147483648 does not fit a 32-bit int, so it takes a wider type before the minus is
  // applied, and the comparison is made without overflow.
  EXPECT_EQ(c.msp.Per_I, -2147483648);
  // Exact equality is meant. The 17 digits identify the largest finite double, so a reader that
  // rounded differently would give its neighbour or infinity.
  EXPECT_EQ(c.msp.I, 1.7976931348623157e308);
  // The smallest positive double. A reader that flushed such values to zero would fail here, while
  // the same number in the whole-number field Amortizacion is refused for its fraction.
  EXPECT_EQ(c.msp.Vlr_Base, 5e-324);
  EXPECT_EQ(c.msp.EMPLEADO.view(), "12345678901234567890");
  // Dates are held as numbers, and even the earliest accepted day must come out above zero.
  EXPECT_GT(c.msp.F_Inicio, 0);
  // The numbers must keep the order of the calendar: 9999-12-31 lies after 2024-02-29.
  EXPECT_GT(c.msp.F_Ult_Int, c.msp.F_Ult_Dscto);
  ASSERT_EQ(c.ledger->size(), 1u);
}

}  // namespace

// A value of megabytes is quoted by its first bytes and its length, so that
// its error stays one short line.
TEST(LongValue, IsQuotedShortWithItsLength) {
  // 4 << 20 is 4 * 1048576 = 4194304 bytes, the figure from which the lengths in the messages
  // below are worked out.
  const std::string long_text(4 << 20, 'A');
  // The quoted form expected for long_text: its first 32 bytes, an ellipsis (three bytes in UTF-8)
  // inside the closing quote, then the full length.
  const std::string shown = "'" + std::string(32, 'A') + "\xe2\x80\xa6' (4194304 bytes)";
  // Pairs of input and whole message. The lengths follow from the text: 31 K, 2 bytes of Ñ and
  // 4194304 A make 4194337, and "msp." before the long name makes 4194308. In the last pair, 22
  // characters come before the A's, so the control character stands at column 4194327. The token
  // read so far is the opening quote, the A's and the control character, which the JSON library
  // writes as the 8 characters <U+0001>: 1 + 4194304 + 8 = 4194313.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"msp": {"EMPLEADO": ")" + long_text + "\"}}",
       "msp.EMPLEADO: " + shown + " is 4194304 bytes long, the field holds 20"},
      {R"({"msp": {"F_Inicio": ")" + long_text + "\"}}",
       "msp.F_Inicio: " + shown + " is not a calendar date YYYY-MM-DD from 1801-01-01 to 9999-12-31"},
      {R"({"ledger": [{"Ref": ")" + long_text + "\"}]}",
       "ledger[0].Ref: " + shown + " is 4194304 bytes long, the field holds 20"},
      // Cut before a character of two bytes, not inside it.
      {R"({"cmp": {"Cpto_K": ")" + std::string(31, 'K') + "\xc3\x91" + long_text + "\"}}",
       "cmp.Cpto_K: '" + std::string(31, 'K') +
           "\xe2\x80\xa6' (4194337 bytes) is 4194337 bytes long, the "
           "field holds 10"},
      // A member name of megabytes, and a string the JSON parser stops in.
      {R"({"msp": {")" + long_text + "\": 1}}",
       "'msp." + std::string(28, 'A') + "\xe2\x80\xa6' (4194308 bytes): unknown field"},
      {R"({"msp": {"EMPLEADO": ")" + long_text + "\x01\"}}",
       "not JSON: [json.exception.parse_error.101] parse error at line 1, column 4194327: syntax error while "
       "parsing value - invalid string: control character U+0001 (SOH) must be escaped to \\u0001; last read: "
       "'\"" +
           std::string(31, 'A') + "\xe2\x80\xa6' (4194313 bytes) (in msp.EMPLEADO)"},
  };
  // Compares the whole message, not just its start as RefusedCase does, because a value left uncut
  // could turn up anywhere in it. Being an EXPECT, it lets the remaining pairs run after a
  // mismatch.
  for (const auto& [input, message] : cases) EXPECT_EQ(message_of(input), message);
}
