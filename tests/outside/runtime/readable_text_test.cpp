// What a person reads of a text: every class of character that can hide or
// reorder what is read, as \xNN of each of its bytes, and everything else as
// it stands; a message quotes the same way.  The stored form of a text that
// is not UTF-8 escapes only the bytes that are not part of a character.
#include <gtest/gtest.h>

#include <string>

#include "outside/runtime/quoted_text.h"

namespace {

struct ReadableCase {
  const char* what;
  std::string text;
  std::string readable;     // readable_text()
  std::string stray_bytes;  // stray_bytes_escaped()
};

const ReadableCase cases[] = {
    {"plain ASCII", "K01", "K01", "K01"},
    {"letters beyond ASCII",
     "\xc3\x91"
     "and\xc3\xba \xe2\x82\xac \xf0\x9f\x98\x80",
     "\xc3\x91"
     "and\xc3\xba \xe2\x82\xac \xf0\x9f\x98\x80",
     "\xc3\x91"
     "and\xc3\xba \xe2\x82\xac \xf0\x9f\x98\x80"},
    {"a control byte", "K\x1b[2J", "K\\x1b[2J", "K\x1b[2J"},
    {"DEL", "K\x7f", "K\\x7f", "K\x7f"},
    {"the first C1 control", "K\xc2\x80", "K\\xc2\\x80", "K\xc2\x80"},
    {"NEL, a C1 control",
     "K\xc2\x85"
     "1",
     "K\\xc2\\x851",
     "K\xc2\x85"
     "1"},
    {"CSI, a C1 control",
     "K\xc2\x9b"
     "2J",
     "K\\xc2\\x9b2J",
     "K\xc2\x9b"
     "2J"},
    {"the last C1 control", "K\xc2\x9f", "K\\xc2\\x9f", "K\xc2\x9f"},
    {"NBSP, after the C1 controls", "K\xc2\xa0", "K\xc2\xa0", "K\xc2\xa0"},
    {"LRE, the first embedding",
     "\xe2\x80\xaa"
     "K",
     "\\xe2\\x80\\xaaK",
     "\xe2\x80\xaa"
     "K"},
    {"RLO, an override",
     "K\xe2\x80\xae"
     "10",
     "K\\xe2\\x80\\xae10",
     "K\xe2\x80\xae"
     "10"},
    {"LRM, not an override", "K\xe2\x80\x8e", "K\xe2\x80\x8e", "K\xe2\x80\x8e"},
    {"a narrow space after the overrides", "K\xe2\x80\xaf", "K\xe2\x80\xaf", "K\xe2\x80\xaf"},
    {"LRI, the first isolate", "K\xe2\x81\xa6", "K\\xe2\\x81\\xa6", "K\xe2\x81\xa6"},
    {"PDI, the last isolate", "K\xe2\x81\xa9", "K\\xe2\\x81\\xa9", "K\xe2\x81\xa9"},
    {"after the isolates", "K\xe2\x81\xaa", "K\xe2\x81\xaa", "K\xe2\x81\xaa"},
    {"a lone byte of the C1 range",
     "K\x9b"
     "2J",
     "K\\x9b2J", "K\\x9b2J"},
    {"a lone Latin-1 letter", "K\xc9", "K\\xc9", "K\\xc9"},
    {"another lone Latin-1 letter", "K\xe9", "K\\xe9", "K\\xe9"},
    {"a character cut short", "K\xe2\x80", "K\\xe2\\x80", "K\\xe2\\x80"},
    {"an overlong slash", "K\xc0\xaf", "K\\xc0\\xaf", "K\\xc0\\xaf"},
    {"a surrogate", "K\xed\xa0\x80", "K\\xed\\xa0\\x80", "K\\xed\\xa0\\x80"},
    {"beyond U+10FFFF", "K\xf4\x90\x80\x80", "K\\xf4\\x90\\x80\\x80", "K\\xf4\\x90\\x80\\x80"},
    {"a backslash stays", "K\\xc9", "K\\xc9", "K\\xc9"},
};

TEST(ReadableText, EscapesWhatHidesOrReordersAndNothingElse) {
  for (const ReadableCase& c : cases) {
    EXPECT_EQ(outside::readable_text(c.text), c.readable) << c.what;
    EXPECT_EQ(outside::quoted_text(c.text), "'" + c.readable + "'") << c.what;
    EXPECT_EQ(outside::shown_text(c.text), c.text == c.readable ? c.text : "'" + c.readable + "'") << c.what;
    EXPECT_EQ(outside::stray_bytes_escaped(c.text), c.stray_bytes) << c.what;
  }
}

// A message cut short never cuts an override in two, and shows it escaped.
TEST(ReadableText, QuotedTextCutsBeforeAnOverrideAndEscapesIt) {
  const std::string text = std::string(30, 'A') + "\xe2\x80\xae" + std::string(10, 'B');
  EXPECT_EQ(outside::quoted_text(text), "'" + std::string(30, 'A') + "\xe2\x80\xa6' (43 bytes)");
  const std::string kept = std::string(29, 'A') + "\xe2\x80\xae" + std::string(10, 'B');
  EXPECT_EQ(outside::quoted_text(kept), "'" + std::string(29, 'A') + "\\xe2\\x80\\xae\xe2\x80\xa6' (42 bytes)");
}

}  // namespace
