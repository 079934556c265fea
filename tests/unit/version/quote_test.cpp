// Quoting a text for an error message.
#include <gtest/gtest.h>

#include <string>

#include "version/quote.h"

namespace {

TEST(Quote, ControlBytesEscapedOthersAsTheyAre) {
  struct Case {
    // A std::string, because one input starts with a NUL byte. It is built with an explicit length
    // of 5, since the literal alone would be read as empty.
    std::string in;
    const char* out;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"12x", "\"12x\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string("\0\x01\n\x1f\x7f", 5), "\"\\x00\\x01\\x0a\\x1f\\x7f\""},
      {"caf\xc3\xa9 \xff\x80", "\"caf\xc3\xa9 \xff\x80\""},
  };
  for (const auto& c : cases) EXPECT_EQ(version::Quote(c.in), c.out);
}

}  // namespace
