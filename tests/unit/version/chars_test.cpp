// The ASCII character classes, whatever the locale.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "version/chars.h"

namespace {

TEST(Chars, ClassesAndDigitValues) {
  struct Case {
    char c;
    bool digit, hex, alpha;
    unsigned value;
  };
  const Case cases[] = {
      {'0', true, true, false, 0},    {'9', true, true, false, 9},
      {'a', false, true, true, 10},   {'F', false, true, true, 15},
      {'g', false, false, true, 16},  {'Z', false, false, true, 35},
      {'/', false, false, false, 36}, {':', false, false, false, 36},
      {'@', false, false, false, 36}, {'[', false, false, false, 36},
      {'`', false, false, false, 36}, {'{', false, false, false, 36},
      {' ', false, false, false, 36}, {'\xb2', false, false, false, 36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "char " << static_cast<int>(c.c));
    EXPECT_EQ(version::IsDigit(c.c), c.digit);
    EXPECT_EQ(version::IsHexDigit(c.c), c.hex);
    EXPECT_EQ(version::IsAlpha(c.c), c.alpha);
    EXPECT_EQ(version::DigitValue(c.c), c.value);
  }
  for (const char* blank : {"", " ", "\t\n\v\f\r "}) EXPECT_TRUE(version::IsBlank(blank));
  for (const char* text : {"x", " x ", "\xa0", "\xc2\xa0", "\x1c"}) {
    EXPECT_FALSE(version::IsBlank(text)) << text;
  }
}

// Every byte: letters, digits and white space are ASCII's alone, and only A
// to Z change case, whatever the C library's locale would say of the others.
TEST(Chars, EveryByteClassedAndCasedAsInAscii) {
  const std::string_view alnum = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const std::string_view space = " \t\n\v\f\r";
  const std::string_view upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::string_view lower = "abcdefghijklmnopqrstuvwxyz";
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    SCOPED_TRACE(testing::Message() << "byte " << b);
    EXPECT_EQ(version::IsAlnum(c), alnum.find(c) != std::string_view::npos);
    EXPECT_EQ(version::IsSpace(c), space.find(c) != std::string_view::npos);
    const size_t up = upper.find(c);
    EXPECT_EQ(version::ToLower(c), up != std::string_view::npos ? lower[up] : c);
  }
}

// A text lowered byte by byte: the bytes of UTF-8 and the controls stay.
TEST(Chars, TextLoweredAsInAscii) {
  EXPECT_EQ(version::ToLower(std::string_view("HTTPS://NB.Example:8443/")),
            "https://nb.example:8443/");
  EXPECT_EQ(version::ToLower(std::string_view("\xc3\x84\xc3\xa4 \x01Z\x7f@[`{")),
            "\xc3\x84\xc3\xa4 \x01z\x7f@[`{");
  EXPECT_EQ(version::ToLower(std::string_view("")), "");
  EXPECT_EQ(version::ToLower(std::string_view("a\0B", 3)), std::string("a\0b", 3));
}

}  // namespace
