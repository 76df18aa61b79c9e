// Clipping trailing blanks: only blanks go, whatever the length of the run and
// wherever it starts (the run is skipped in steps of eight, then one by one).
#include "outside/runtime/text_ops.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What clip must give: the text up to its last character that is not a blank.
std::string reference_clip(const std::string& s) {
  const std::size_t last = s.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : s.substr(0, last + 1);
}

TEST(Clip, RemovesOnlyTrailingBlanksWhateverTheRunsLength) {
  const std::string heads[] = {"", "x", " x", "ab  c", "\t", "a\t", std::string("a\0", 2), "12345678", "\xe9t\xe9"};
  for (const std::string& head : heads)
    for (std::size_t blanks = 0; blanks <= 40; ++blanks) {
      const std::string text = head + std::string(blanks, ' ');
      EXPECT_EQ(std::string(runtime::clip(text)), reference_clip(text)) << "[" << text << "]";
    }
}

TEST(Clip, KeepsBlanksBeforeTheLastOtherCharacter) {
  // A byte that is not a blank inside a run of blanks, at every place of a
  // 1500-character trace record.
  for (std::size_t at = 0; at < 1500; ++at) {
    std::string record(1500, ' ');
    record[at] = '|';
    EXPECT_EQ(runtime::clip(record).size(), at + 1) << at;
  }
  EXPECT_EQ(runtime::clip(std::string(1500, ' ')), "");
}

}  // namespace
