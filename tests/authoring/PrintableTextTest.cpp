// Names and texts as messages show them: what passes as it is and what
// becomes \xNN, at the edges of printable ASCII and of well-formed UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "authoring/PrintableText.h"

namespace slidesaver::authoring {
namespace {

// Runs tables of byte strings through two functions and compares the whole result. Both write an
// escaped byte as a backslash, x and two uppercase hex digits, and both escape the backslash, so
// literal text cannot pass for an escape. They differ above 0x7F, where names escape each byte.
TEST(PrintableTextTest, NamesKeepPrintableAsciiOnly) {
  // Explicit lengths are needed where a zero byte occurs: the bare literal a\0b would stop at a.
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"a b~", "a b~"},
      {std::string("\x1F\x20\x7E\x7F", 4), "\\x1F ~\\x7F"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"back\\slash", "back\\x5Cslash"},
      {"\xC3\xA9", "\\xC3\\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableName(c.bytes), c.shown) << c.shown;
}

// An ill-formed sequence is escaped byte by byte: E3 81 lacks its third byte, so both are escaped,
// while the a before them stays.
TEST(PrintableTextTest, TextsKeepWellFormedPrintableCharacters) {
  const struct {
    const char* what;
    std::string utf8;
    std::string shown;
  } cases[] = {
      {"ASCII", "abc", "abc"},
      {"the first two-byte printable, U+00A0", "\xC2\xA0", "\xC2\xA0"},
      {"a C1 control, U+009F", "\xC2\x9F", "\\xC2\\x9F"},
      {"the last two-byte lead, U+07FF", "\xDF\xBF", "\xDF\xBF"},
      {"three bytes, U+3042", "\xE3\x81\x82", "\xE3\x81\x82"},
      {"just below the surrogates, U+D7FF", "\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"the first surrogate, U+D800", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"the last surrogate, U+DFFF", "\xED\xBF\xBF", "\\xED\\xBF\\xBF"},
      {"four bytes, U+1F600", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"an overlong two-byte form", "\xC1\xBF", "\\xC1\\xBF"},
      {"an overlong three-byte form", "\xE0\x9F\xBF", "\\xE0\\x9F\\xBF"},
      {"cut short", "a\xE3\x81", "a\\xE3\\x81"},
      {"a control and the backslash", "\t\\", "\\x09\\x5C"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableText(c.utf8), c.shown) << c.what;
}

}  // namespace
}  // namespace slidesaver::authoring
