// Text from NetBox on a terminal and in log lines.
#include <gtest/gtest.h>

#include "base/textsafe.h"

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
      // Bidirectional controls: an override, an isolate, a mark.
      {"S\xe2\x80\xae"
       "evil\xe2\x81\xa6x\xd8\x9c",
       "S?evil?x?", "S?evil?x?"},
      {"\xe2\x80\xad"
       "b\xe2\x80\xaf",
       "?b\xe2\x80\xaf", "?b\xe2\x80\xaf"},  // U+202F is a space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(terminalSafe(c.text, false), c.shown) << c.text;
    EXPECT_EQ(terminalSafe(c.text, true), c.shownWithLines) << c.text;
  }
}

TEST(TextSafe, OneLineEscapesEveryControlCharacter) {
  struct Case {
    std::string_view text;
    std::string_view shown;
  } cases[] = {
      {"plain text, Z\xc3\xbcrich \xe2\x82\xac", "plain text, Z\xc3\xbcrich \xe2\x82\xac"},
      {"a\r\nSkarnwell forged\n", "a\\r\\nSkarnwell forged\\n"},
      {"403 A\x1b"
       "E\x1b[2KB\x1b]0;title\x07",
       "403 A\\x1bE\\x1b[2KB\\x1b]0;title\\a"},
      {"tab\there", "tab\\there"},
      {std::string_view("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
      {"c1 \xc2\x9b"
       "31m",
       "c1 \\u009b31m"},  // C1 as UTF-8
      {"raw \x9b"
       "31m \xff",
       "raw \\x9b31m \xff"},  // a stray C1 byte; other bytes kept
      {"VLAN '\xe2\x80\xae"
       "gnp.exe' (id 1)",
       "VLAN '\\u202egnp.exe' (id 1)"},  // would turn the rest of the line round
      {"\xe2\x81\xa9\xd8\x9c\xe2\x80\x8e", "\\u2069\\u061c\\u200e"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(oneLine(c.text), c.shown) << c.text;
    EXPECT_EQ(needsOneLine(c.text), c.text != c.shown) << c.text;
  }
}

TEST(TextSafe, IndentedLinesCannotPassForLogLines) {
  EXPECT_EQ(indentedLines("no\r\nSkarnwell 2030/01/01 00:00:00.000000 [ERROR] main: forged"),
            "  no\\r\n  Skarnwell 2030/01/01 00:00:00.000000 [ERROR] main: forged");
  EXPECT_EQ(indentedLines("{\n\t\"detail\": \"x\x1b[2J\"\n}\n"),
            "  {\n  \t\"detail\": \"x\\x1b[2J\"\n  }\n");
  EXPECT_EQ(indentedLines(""), "");
}

TEST(TextSafe, CutTextNotesWhatIsLeftOut) {
  EXPECT_EQ(cutText("short", 8), "short");
  EXPECT_EQ(cutText("exactly8", 8), "exactly8");
  EXPECT_EQ(cutText("0123456789", 4), "0123 [6 more bytes not shown]");
  // never inside a UTF-8 character: "ab" then the three bytes of the euro sign
  EXPECT_EQ(cutText("ab\xe2\x82\xac"
                    "cd",
                    4),
            "ab [5 more bytes not shown]");
}

TEST(TextSafe, FitColumnsNeverWrapsATerminalLine) {
  struct Case {
    std::string_view text;
    size_t columns;
    std::string_view fits;
  };
  const Case cases[] = {
      {"Reading sites: 12", 40, "Reading sites: 12"},
      {"Reading sites: 12", 17, "Reading sites: 12"},
      {"Reading sites: 12", 9, "Reading s"},
      {"Reading sites: 12", 0, ""},
      // beyond ASCII a character counts as two columns, and is never split
      {"ab\xe2\x82\xac"
       "cd",
       4, "ab\xe2\x82\xac"},
      {"ab\xe2\x82\xac"
       "cd",
       3, "ab"},
      {"\xe5\xa4\xa7\xe5\xa4\xa7", 3, "\xe5\xa4\xa7"},
      // a stray byte counts as one character
      {"a\x80z", 2, "a\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " in " << c.columns);
    EXPECT_EQ(fitColumns(c.text, c.columns), c.fits);
  }
}

}  // namespace
}  // namespace skarnwell
