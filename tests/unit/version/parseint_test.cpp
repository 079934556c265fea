// Parsing integers: a signed 64-bit value, and the digits under every parser.
#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>

#include "version/parseint.h"

namespace {

// The largest and smallest signed 64-bit values must parse, and one step beyond either must fail.
// 184467440737095516160 is ten times 2^64, so a total that silently wrapped would come out as 0
// instead of an error.
TEST(ParseInt64, Cases) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    const char* text;
    std::optional<int64_t> value;  // nullopt: fails
    // The expected end of the error message. It stays empty in rows that succeed, where it is not
    // read.
    const char* why;
  };
  const Case cases[] = {
      {"0", 0, ""},
      {"007", 7, ""},
      {"+5", 5, ""},
      {"-5", -5, ""},
      {"9223372036854775807", kMax, ""},
      {"-9223372036854775808", kMin, ""},
      {"9223372036854775808", std::nullopt, "value out of range"},
      {"-9223372036854775809", std::nullopt, "value out of range"},
      {"184467440737095516160", std::nullopt, "value out of range"},
      {"", std::nullopt, "invalid syntax"},
      {"+", std::nullopt, "invalid syntax"},
      {"--1", std::nullopt, "invalid syntax"},
      {" 5", std::nullopt, "invalid syntax"},
      {"5\n", std::nullopt, "invalid syntax"},
      {"1_000", std::nullopt, "invalid syntax"},
      {"0x10", std::nullopt, "invalid syntax"},
      {"99999999999999999999x", std::nullopt, "invalid syntax"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = version::ParseInt64(c.text);
    // Tests whether a value is expected, not what it is, so the "0" row still takes the success
    // branch.
    if (c.value) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r, *c.value);
    } else {
      ASSERT_FALSE(r);
      EXPECT_TRUE(r.error().ends_with(c.why)) << r.error();
    }
  }
  // With 0 as the second argument, -1 is well formed but out of range, whereas the one-argument
  // call accepts -5.
  EXPECT_EQ(version::ParseInt64("-1", 0).error(),
            "cannot parse \"-1\" as an integer: value out of range");
  // The message shows the text quoted: the inner quote gets a backslash and the newline becomes
  // \x0a.
  EXPECT_EQ(version::ParseInt64("a\"b\n").error(),
            "cannot parse \"a\\\"b\\x0a\" as an integer: invalid syntax");
}

// The digits of every integer parser: bases, underscores, and which fault wins.
TEST(ParseDigits, Cases) {
  using version::IntFault;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  struct Case {
    const char* text;
    unsigned base;
    bool underscores;
    // Holds either the number or the fault, so a single comparison covers success and failure
    // alike.
    std::expected<uint64_t, IntFault> want;
  };
  const auto syntax = std::unexpected(IntFault::Syntax);
  const auto range = std::unexpected(IntFault::Range);
  // Underscores count only when allowed, and then only singly between digits: "1_0_0" gives 100,
  // while "1__0", "_1" and "1_" are syntax faults. Signs and blanks are rejected here. In base 36,
  // "zz" is 35 * 36 + 35 = 1295.
  const Case cases[] = {
      {"0", 10, false, 0},
      {"0042", 10, false, 42},
      {"18446744073709551615", 10, false, kMax},
      {"18446744073709551616", 10, false, range},
      {"99999999999999999999999", 10, false, range},
      {"ffffffffffffffff", 16, false, kMax},
      {"FfFf", 16, false, 0xffff},
      {"10000000000000000", 16, false, range},
      {"777", 8, false, 0777},
      {"8", 8, false, syntax},
      {"101", 2, false, 5},
      {"2", 2, false, syntax},
      {"zz", 36, false, 35 * 36 + 35},
      {"a", 10, false, syntax},
      {"", 10, false, syntax},
      {"+1", 10, false, syntax},
      {" 1", 10, false, syntax},
      {"1_000", 10, false, syntax},
      {"1_000", 10, true, 1000},
      {"1_0_0", 10, true, 100},
      {"1__0", 10, true, syntax},
      {"_1", 10, true, syntax},
      {"1_", 10, true, syntax},
      {"_", 10, true, syntax},
      // A later syntax fault wins over an overflow before it.
      {"99999999999999999999x", 10, false, syntax},
      {"99999999999999999999_", 10, true, syntax},
      {"\xd9\xa5", 10, false, syntax},  // ARABIC-INDIC DIGIT FIVE
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " base " << c.base);
    EXPECT_EQ(version::ParseDigits(c.text, c.base, c.underscores), c.want);
  }
}

}  // namespace
