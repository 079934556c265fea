// Indenting the continuation lines of multi-line text.
#include <gtest/gtest.h>

#include <string>

#include "term/prefixfmt.h"

namespace skarnwell {
namespace {

// Blanks go from both ends of a line, Unicode ones such as U+00A0 included, but a CR inside a line
// stays. An empty line still gets the prefix: the first case's third line becomes a lone tab.
TEST(NbPrefixFmt, IndentsContinuationLines) {
  struct Case {
    std::string in;
    const char* prefix;
    // Puts the prefix on the first line too, even when the text is empty.
    bool leading;
    std::string out;
  } cases[] = {
      {"First line\r\n  second line  \r\n\r\nthird", "\t", false,
       "First line\n\tsecond line\n\t\n\tthird"},
      {"one", "\t", false, "one"},
      {"one", "> ", true, "> one"},
      {"  a\nb  ", "-", true, "-a\n-b"},
      {"     ", "\t", false, ""},
      {"", "\t", true, "\t"},
      {"a\rb", "\t", false, "a\rb"},
      {"\xc2\xa0"
       "a\xe3\x80\x80\n\xe2\x80\x83"
       "b\xc2\xa0",
       "\t", false, "a\n\tb"},
      {"caf\xc3\xa9\n\xc3\xa9t\xc3\xa9", "\t", false, "caf\xc3\xa9\n\t\xc3\xa9t\xc3\xa9"},
  };
  for (const auto& c : cases) EXPECT_EQ(prefixFmt(c.in, c.prefix, c.leading), c.out) << c.in;
}

}  // namespace
}  // namespace skarnwell
