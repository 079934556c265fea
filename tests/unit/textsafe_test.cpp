// Text from NetBox on a terminal and in log lines.
#include <gtest/gtest.h>

#include "textsafe.h"

namespace skarnwell {
namespace {

TEST(TextSafe, ControlCharactersShowAsQuestionMarksOnATerminal) {
  struct Case {
    std::string_view text;
    std::string_view shown;
    std::string_view shownWithLines;
  } cases[] = {
      {"Amsterdam DC1", "Amsterdam DC1", "Amsterdam DC1"},
      {"Z\xc3\xbcrich \xe2\x82\xac \xf0\x9f\x98\x80", "Z\xc3\xbcrich \xe2\x82\xac \xf0\x9f\x98\x80",
       "Z\xc3\xbcrich \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"a\x1b[2Jb", "a?[2Jb", "a?[2Jb"},                    // CSI: clear the screen
      {"t\x1b]0;title\x07", "t?]0;title?", "t?]0;title?"},  // OSC ended by BEL
      {"ok\rforged", "ok?forged", "ok?forged"},             // a bare CR
      {"a\nb\tc", "a?b?c", "a\nb?c"},                       // a tab inside a line
      {"one\n\ttwo\n\t\tthree", "one??two???three", "one\n\ttwo\n\t?three"},
      {std::string_view("nul\0x", 5), "nul?x", "nul?x"},
      {"del\x7f", "del?", "del?"},
      {"c1\xc2\x9b"
       "31m\xc2\x80\xc2\x9f",
       "c1?31m??", "c1?31m??"},                                // C1 as UTF-8
      {"\xc2\xa0\xc2\x7f", "\xc2\xa0\xc2?", "\xc2\xa0\xc2?"},  // not C1
      {"end\xc2", "end\xc2", "end\xc2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(terminalSafe(c.text, false), c.shown) << c.text;
    EXPECT_EQ(terminalSafe(c.text, true), c.shownWithLines) << c.text;
  }
}

TEST(TextSafe, OneLineShowsCarriageReturnsAndLineFeeds) {
  EXPECT_EQ(oneLine("plain \x1b text"), "plain \x1b text");
  EXPECT_EQ(oneLine("a\r\nSkarnwell forged\n"), "a\\r\\nSkarnwell forged\\n");
  EXPECT_EQ(oneLine("\r"), "\\r");
}

}  // namespace
}  // namespace skarnwell
