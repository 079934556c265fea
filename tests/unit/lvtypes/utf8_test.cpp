// Decoding UTF-8 one character at a time.
#include <gtest/gtest.h>

#include <string>

#include "lvtypes/utf8.h"

// The code point and length of the character at a place; len 0 where no
// well-formed character starts.
TEST(Utf8, DecodesOneCharacterAtAPlace) {
  struct Case {
    std::string_view text;
    size_t at;
    char32_t cp;
    size_t len;
  };
  const Case cases[] = {
      {"A", 0, U'A', 1},
      {"x\xC3\xA9", 1, 0xE9, 2},
      {"\xE2\x82\xAC!", 0, 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0, 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0, 0x10FFFF, 4},
      {"\xEF\xBF\xBD", 0, 0xFFFD, 3},
      {"\xC3\xA9", 1, 0, 0},          // a continuation byte
      {"\xC1\xBF", 0, 0, 0},          // overlong
      {"\xE0\x9F\xBF", 0, 0, 0},      // overlong
      {"\xED\xBF\xBF", 0, 0, 0},      // surrogate U+DFFF
      {"\xF4\x90\x80\x80", 0, 0, 0},  // above U+10FFFF
      {"\xF0\x9F\x98", 0, 0, 0},      // cut short
      {"\xFF", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const lvtypes::Utf8Char ch = lvtypes::decodeUtf8(c.text, c.at);
    EXPECT_EQ(ch.len, c.len) << testing::PrintToString(c.text);
    if (c.len != 0) {
      EXPECT_EQ(static_cast<uint32_t>(ch.cp), static_cast<uint32_t>(c.cp));
    }
  }
}
