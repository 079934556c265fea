// The option values' conversions on their own: integer literals, the
// environment's switches and quoted strings.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/optvalue.h"

namespace {

// One literal and what each parser makes of it. The two expectations differ where a sign is
// present, which only parseSigned takes, and between INT64_MAX and UINT64_MAX, which only
// parseUnsigned can hold.
struct IntCase {
  std::string text;
  std::optional<uint64_t> asUnsigned;  // nullopt: refused
  std::optional<int64_t> asSigned;
};

// A leading 0 means octal, so "010" is 8 and "08" is refused. A single underscore may stand
// between digits, the leading 0 included ("0_7" is 7), but not after a letter prefix, doubled or
// at an end. INT64_MIN has to parse although its magnitude is one more than INT64_MAX, and sixteen
// f digits must not turn into -1.
TEST(OptionValues, IntegerLiterals) {
  const std::vector<IntCase> cases = {
      {"0", 0, 0},
      {"42", 42, 42},
      {"010", 8, 8},
      {"00", 0, 0},
      {"0x1f", 31, 31},
      {"0X1F", 31, 31},
      {"0o17", 15, 15},
      {"0O17", 15, 15},
      {"0b101", 5, 5},
      {"0B101", 5, 5},
      {"1_000", 1000, 1000},
      {"0x_1", std::nullopt, std::nullopt},
      {"0_7", 7, 7},
      {"1__0", std::nullopt, std::nullopt},
      {"_1", std::nullopt, std::nullopt},
      {"1_", std::nullopt, std::nullopt},
      {"08", std::nullopt, std::nullopt},
      {"0b2", std::nullopt, std::nullopt},
      {"0x", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {" 1", std::nullopt, std::nullopt},
      {"1e3", std::nullopt, std::nullopt},
      {"+5", std::nullopt, 5},
      {"-5", std::nullopt, -5},
      {"-0x10", std::nullopt, -16},
      {"--5", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"9223372036854775807", 9223372036854775807ULL, INT64_MAX},
      {"9223372036854775808", 9223372036854775808ULL, std::nullopt},
      {"-9223372036854775808", std::nullopt, INT64_MIN},
      {"-9223372036854775809", std::nullopt, std::nullopt},
      {"18446744073709551615", UINT64_MAX, std::nullopt},
      {"0xffffffffffffffff", UINT64_MAX, std::nullopt},
      {"18446744073709551616", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto u = skarnwell::parseUnsigned(c.text);
    // Turning the result into an optional checks refusal and value in one comparison, without
    // reading a value that is not there.
    EXPECT_EQ(u ? std::optional<uint64_t>(*u) : std::nullopt, c.asUnsigned);
    auto s = skarnwell::parseSigned(c.text);
    EXPECT_EQ(s ? std::optional<int64_t>(*s) : std::nullopt, c.asSigned);
  }
  // 2^64 is well formed but one too large. The longer number below ends in a letter, and that
  // decides its message although its digits overflow as well.
  EXPECT_EQ(skarnwell::parseUnsigned("18446744073709551616").error().text,
            "\"18446744073709551616\" is out of range");
  EXPECT_EQ(skarnwell::parseUnsigned("99999999999999999999x").error().text,
            "\"99999999999999999999x\" is not an integer");
}

// Spelling is exact, so "tRUE" is refused, and a variable that is set but empty counts as on.
TEST(OptionValues, EnvironmentSwitches) {
  for (std::string on : {"", "1", "t", "T", "TRUE", "true", "True"}) {
    EXPECT_EQ(skarnwell::parseEnvSwitch(on), true) << on;
  }
  for (std::string off : {"0", "f", "F", "FALSE", "false", "False"}) {
    EXPECT_EQ(skarnwell::parseEnvSwitch(off), false) << off;
  }
  for (std::string bad : {"yes", "on", "tRUE", " 1", "2"}) {
    // This asks whether there is a result at all: a text read as off would fail the check.
    EXPECT_FALSE(skarnwell::parseEnvSwitch(bad)) << bad;
  }
}

TEST(OptionValues, QuotedStrings) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {R"("")", ""},
      {R"("plain")", "plain"},
      {R"("\a\b\f\n\r\t\v\\\"")", "\a\b\f\n\r\t\v\\\""},
      {R"("\x7e\176\u20ac\U0001F600")", "~~\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"\"\xff raw\"", "\xff raw"},
      {R"(")", std::nullopt},
      {R"("abc)", std::nullopt},
      {R"("abc\")", std::nullopt},
      {R"("a"b")", std::nullopt},
      {R"("a" )", std::nullopt},
      {"\"a\nb\"", std::nullopt},
      {R"("\q")", std::nullopt},
      {R"("\'")", std::nullopt},
      {R"("\x4")", std::nullopt},
      {R"("\400")", std::nullopt},
      {R"("\12")", std::nullopt},
      {R"("\ud800")", std::nullopt},
      {R"("\U00110000")", std::nullopt},
      {R"("\000")", std::nullopt},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    auto v = skarnwell::unquote(in);
    EXPECT_EQ(v ? std::optional<std::string>(*v) : std::nullopt, out);
  }
}

}  // namespace
