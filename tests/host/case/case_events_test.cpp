// The quick case reader (straight from the parser's events) against the
// document reader: on a well-formed case both must make the same LoanCase,
// every field to the bit; on anything the document reader refuses, or might
// read differently, the quick reader must give up, so that the refusal keeps
// its message.
#include "host/case/case_events.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/case/case_file.h"
#include "loan_case_description.h"
#include "printed_name.h"

namespace {

using test_support::described;

// What a reader makes of a case: the case described, or its refusal.
template <typename Reader>
std::string outcome(Reader read, const std::string& json_text) {
  // Only host::CaseError counts as a refusal. Another exception leaves this function and fails the
  // test in GoogleTest, so it is not mistaken for two readers agreeing.
  try {
    return described(read(json_text));
  } catch (const host::CaseError& e) {
    // The message is part of the result, so two readers that both refuse but word the refusal
    // differently still compare unequal.
    return std::string("refused: ") + e.what();
  }
}

struct Input {
  const char* what;
  std::string json_text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Input.
// Without it a failure would show the object's bytes instead of the label.
void PrintTo(const Input& c, std::ostream* os) { *os << c.what; }

// Inputs the quick reader must take by itself. An input where giving up is the right answer
// belongs in RefusedOrDoubtfulCase, which expects the opposite of the same function.
class WellFormedCase : public testing::TestWithParam<Input> {};

TEST_P(WellFormedCase, QuickReaderMakesTheDocumentReadersCase) {
  const Input& c = GetParam();
  const std::optional<host::LoanCase> quick = host::read_case_from_events(c.json_text);
  // This has to be an ASSERT: the next line dereferences the optional, which must not happen when
  // it is empty.
  ASSERT_TRUE(quick.has_value()) << "the quick reader gave up on a well-formed case";
  // The document reader goes through outcome, so if it refuses the input, the mismatch shows its
  // message instead of an escaped exception.
  EXPECT_EQ(described(*quick), outcome(host::parse_case_document, c.json_text));
}

// Mixes ordinary values with the awkward ones a reader must accept: null and empty text in date
// fields, a concept with a trailing blank, a null setting value and a negative real with an
// exponent. The line breaks and indentation of the raw string are part of the JSON and count as
// blanks.
const std::string full_case = R"({
  "msp": {"EMPLEADO": "E001", "N_Prestamo": "P1", "F_Inicio": "2020-06-15", "Vlr_Base": 0, "Amortizacion": 30,
          "Pag_Interes": "A", "I": 24, "Per_I": 15, "F_Ult_Dscto": null, "F_Ult_Int": "2021-01-15", "Cuota": 500,
          "Prc_Adic": 0.1, "Tp_Dias": "J"},
  "cmp": {"Cpto_K": "K01", "Cpto_I": "I01", "Vlr_I_Exc": 0, "Cpto_Adic": "", "Vlr_Min_Adic": 0},
  "cpr": {"F_Ini": "2021-01-01", "F_Fin": "2021-01-31"},
  "tnm": {"Div_Adic": 30, "Fac_Adic": 1, "Dias_Max": 30},
  "settings": [{"concept": "K01", "name": "Msp:DEBUG", "value": "S"}, {"concept": "I01 ", "name": "x", "value": null}],
  "switches": {"MSPDEBUGINT": "0"},
  "balances": [{"concept": "K01", "loan": "P1", "balance": 10000}],
  "ledger": [{"EMPLEADO": "E001", "N_Prestamo": "P1", "FECHA": "2021-01-10", "Valor": 100, "Vlr_Desc": 0, "Ref": "R1"},
             {"EMPLEADO": "E001", "N_Prestamo": "P1", "FECHA": "", "Valor": -2.5e-3, "Vlr_Desc": null, "Ref": null}]
})";

INSTANTIATE_TEST_SUITE_P(
    Agree, WellFormedCase,
    testing::Values(
        Input{"every member given", full_case}, Input{"an empty case", "{}"},
        Input{"a byte order mark before the case", "\xef\xbb\xbf{\"msp\": {\"I\": 1}}"},
        Input{"blanks around every token", " \t{ \"msp\" :\r\n{ \"Cuota\" : 1 } , \"ledger\" : [ ] }\n"},
        Input{"every member null", R"({"msp": null, "cmp": null, "cpr": null, "tnm": null, "settings": null,
                                   "switches": null, "balances": null, "ledger": null})"},
        Input{"no ledger table", R"({"ledger": null, "msp": {"EMPLEADO": "E"}})"},
        Input{"an empty ledger table", R"({"ledger": []})"},
        Input{"names in any case",
              R"({"MSP": {"empleado": "E", "CUOTA": 2}, "Ledger": [{"ref": "R", "fecha": "2021-02-28"}],
                                   "SETTINGS": [{"CONCEPT": "K", "Name": "n", "VALUE": "v"}]})"},
        Input{"switches in the order of their names, case and all",
              R"({"switches": {"b": "1", "A": "2", "a": "3", "": "4", "B ": "5", "\u00e9": "6"}})"},
        Input{"text with one-letter escapes", R"({"settings": [{"concept": "K\t", "name": "a\"b", "value": "\t"}],
                                               "switches": {"\\": "\n"}})"},
        Input{"text with escapes and letters beyond ASCII",
              R"({"msp": {"EMPLEADO": "\u00d1and\u00fa", "N_Prestamo": "a\"b\\c\/d"},
              "settings": [{"concept": "K\tL", "name": "\ud83d\ude00", "value": "Ñ"}]})"},
        Input{"whole numbers in real fields, and reals in whole-number fields",
              R"({"msp": {"Cuota": 18446744073709551615, "I": -9223372036854775808, "Amortizacion": 30.0,
                      "Per_I": -2147483648.0, "Vlr_Base": -0.0},
              "balances": [{"balance": 1e308}, {"balance": 4.9e-324}]})"},
        Input{"the int32 edges", R"({"msp": {"Amortizacion": 2147483647, "Per_I": -2147483648}})"},
        Input{"fields filled to their width",
              R"({"msp": {"EMPLEADO": "12345678901234567890", "Tp_Dias": "J"}, "cmp": {"Cpto_I": "INTE"},
              "ledger": [{"Ref": "REF-0000000000000001"}]})"},
        Input{"the first and last days", R"({"cpr": {"F_Ini": "1801-01-01", "F_Fin": "9999-12-31"}})"},
        Input{"members in any order", R"({"ledger": [{"Ref": "R", "Valor": 3}], "tnm": {"Dias_Max": 1, "Div_Adic": 2},
                                     "msp": {"Tp_Dias": "J", "EMPLEADO": "E"}})"}),
    test_support::PrintedName());

// Inputs on which the quick reader must return an empty optional. The suite does not demand a
// refusal: an input that the document reader accepts would pass too, as long as parse_case gives
// the same case.
class RefusedOrDoubtfulCase : public testing::TestWithParam<Input> {};

TEST_P(RefusedOrDoubtfulCase, QuickReaderGivesUpAndTheOutcomeIsTheDocumentReaders) {
  const Input& c = GetParam();
  // An EXPECT, so the outcomes below are still compared when the quick reader wrongly takes the
  // input.
  EXPECT_FALSE(host::read_case_from_events(c.json_text).has_value()) << "the quick reader took it";
  // parse_case is the entry point callers use. Once the quick reader has given up, it must end
  // exactly where the document reader does, down to the wording of the refusal.
  EXPECT_EQ(outcome(host::parse_case, c.json_text), outcome(host::parse_case_document, c.json_text));
}

// Repeats count even when the values are equal, as in Cuota and CUOTA both 1. The repeated switch
// has Y between its two X members, so comparing a name only with the one before it would miss it.
// The number and width cases lie just past a limit: 2147483648 is one above the largest int32, and
// INTER has 5 bytes where INTE, accepted above, has 4.
INSTANTIATE_TEST_SUITE_P(
    GiveUp, RefusedOrDoubtfulCase,
    testing::Values(Input{"not JSON", R"({"msp": {"Cuota": 1})"}, Input{"trailing text", R"({"msp": {}} x)"},
                    Input{"two cases on one line", "{} {}"}, Input{"a case that is no object", "[]"},
                    Input{"null as the case", "null"}, Input{"an unknown record", R"({"loan": {}})"},
                    Input{"an unknown field", R"({"msp": {"Dias": 1}})"},
                    Input{"a record twice", R"({"cmp": {}, "cmp": {}})"},
                    Input{"a record twice in two cases", R"({"cmp": {}, "CMP": {}})"},
                    Input{"a field twice in two cases", R"({"msp": {"Cuota": 1, "CUOTA": 1}})"},
                    Input{"a field twice in a ledger row", R"({"ledger": [{"Ref": "A"}, {"Ref": "A", "Ref": "A"}]})"},
                    Input{"a switch twice", R"({"switches": {"X": "1", "Y": "2", "X": "1"}})"},
                    Input{"a record name holding a NUL", R"({"msp\u0000x": {}})"},
                    Input{"a field name holding a NUL", R"({"msp": {"I\u0000": 1}})"},
                    Input{"a boolean", R"({"msp": {"I": true}})"},
                    Input{"text where a number belongs", R"({"msp": {"Cuota": "1"}})"},
                    Input{"a number where text belongs", R"({"msp": {"EMPLEADO": 1}})"},
                    Input{"a switch value as a number", R"({"switches": {"X": 1}})"},
                    Input{"a record as an array", R"({"cmp": []})"}, Input{"rows as an object", R"({"settings": {}})"},
                    Input{"switches as an array", R"({"switches": []})"}, Input{"a record as text", R"({"tnm": "x"})"},
                    Input{"a null row", R"({"balances": [null]})"},
                    Input{"an object as a field", R"({"ledger": [{"Valor": {}}]})"},
                    Input{"a NUL in a text", R"({"settings": [{"value": "S\u0000"}]})"},
                    Input{"a NUL in a switch", R"({"switches": {"X": "\u0000"}})"},
                    Input{"an overlong field", R"({"cmp": {"Cpto_I": "INTER"}})"},
                    Input{"an overlong ledger reference", R"({"ledger": [{"Ref": "REF-00000000000000001"}]})"},
                    Input{"a bad date", R"({"cpr": {"F_Fin": "2021-02-30"}})"},
                    Input{"a bad ledger date", R"({"ledger": [{"FECHA": "2021-4-1"}]})"},
                    Input{"a date as a number", R"({"cpr": {"F_Fin": 20210131}})"},
                    Input{"beyond int32", R"({"msp": {"Amortizacion": 2147483648}})"},
                    Input{"below int32", R"({"msp": {"Per_I": -2147483649}})"},
                    Input{"a fraction in a whole number", R"({"msp": {"Per_I": 1.5}})"},
                    Input{"a real beyond int32", R"({"msp": {"Per_I": 3e9}})"},
                    Input{"beyond the range of a real", R"({"msp": {"I": 1e400}})"},
                    Input{"beyond 64 bits in a whole number", R"({"msp": {"Per_I": 18446744073709551616}})"}),
    test_support::PrintedName());

}  // namespace
