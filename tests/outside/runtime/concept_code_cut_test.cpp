// The cut a concept code takes into TAB_N: 4 bytes, never half a character
// of a UTF-8 code; a code that is not UTF-8 cut at 4 bytes as it stands.
#include "outside/runtime/concept_code_cut.h"

#include <gtest/gtest.h>

#include <string>

#include "printed_name.h"

namespace {

struct Cut {
  const char* name;
  std::string code, kept;
};

void PrintTo(const Cut& cut, std::ostream* out) { *out << cut.name; }

class ConceptCodeCut : public testing::TestWithParam<Cut> {};

TEST_P(ConceptCodeCut, KeepsWholeCharactersOfAtMostFourBytes) {
  EXPECT_EQ(std::string(outside::tab_n_concept_code(GetParam().code)), GetParam().kept);
}

const Cut cuts[] = {
    {"ASCII longer than four", "LOAN-HOUSE", "LOAN"},
    {"ASCII of four", "K001", "K001"},
    {"short code", "K1", "K1"},
    {"empty code", "", ""},
    {"two-byte character cut in half",
     "K\xc3\x89\xc3\x89"
     "1",
     "K\xc3\x89"},
    {"two-byte character ending at four",
     "KK\xc3\x89"
     "1",
     "KK\xc3\x89"},
    {"short code of two-byte characters", "\xc3\x89\xc3\x89", "\xc3\x89\xc3\x89"},
    {"three-byte character cut", "KK\xe2\x82\xac", "KK"},
    {"four-byte character after one byte", "K\xf0\x9f\x92\xb0", "K"},
    {"four-byte character first", "\xf0\x9f\x92\xb0X", "\xf0\x9f\x92\xb0"},
    {"not UTF-8 cut by bytes", "K\xc9\xc9\xc9\xc9", "K\xc9\xc9\xc9"},
    {"stray continuation byte cut by bytes", "KKK\xc3\x89\x89", "KKK\xc3"},
};

INSTANTIATE_TEST_SUITE_P(Codes, ConceptCodeCut, testing::ValuesIn(cuts), test_support::PrintedName());

}  // namespace
