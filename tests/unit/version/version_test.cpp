/*
 * Checks how a map of build settings becomes version texts and numbers. VersionFrom takes the map
 * and a compiler version and returns an info record with an optional error; Short, Meta and Detail
 * then render the record. Most cases start from one complete set of settings and change a copy of
 * it, so a row names just what differs. The later tests cover the integer, character, quoting,
 * semantic version and date helpers, mainly with tables of inputs and expected results. The tests
 * share constants and helpers but no changing state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "version/chars.h"
#include "version/consts.h"
#include "version/parseint.h"
#include "version/quote.h"
#include "version/semver.h"
#include "version/types.h"
#include "version/utctime.h"

namespace {

using version::Settings;

// Its first seven digits are the shortHash of tagged(), and the expected Detail texts spell the
// hash out in full, so these must change together.
const char kHash[] = "4f2a9c1e7b0d3a58e6c2b9f1d07a4e3c8b5d2f60";

// The settings of a tagged, dirty build two commits after its tag.
Settings tagged() {
  // Every value is text, numbers included. The time 1700000000 is what the expected texts show as
  // 2023-11-14 22:13:20, and the empty sudoUser leads to a single "Build User" line.
  return {{"repoUri", "(unknown)"}, {"sourceControl", "git"}, {"tag", "v3.1.4"},
          {"hash", kHash},          {"shortHash", "4f2a9c1"}, {"postTagCommits", "2"},
          {"dirty", "1"},           {"time", "1700000000"},   {"user", "root"},
          {"sudoUser", ""},         {"host", "build-01"}};
}

// Takes the settings by value, so the caller's map stays as it was. Keys in the changes are
// overwritten or added but not removed; a case blanks a setting by giving it an empty text. Calls
// can be nested, and the outermost change wins.
Settings with(Settings s, const Settings& changes) {
  for (const auto& [k, v] : changes) s[k] = v;
  return s;
}

// The name depends on the compiler that built the tests, so it comes from the constant. The number
// is fixed, so this line fits only results of VersionFrom called with "12.2.0".
std::string toolchainLine() {
  return std::string(version::kToolchainName) + " Version: 12.2.0\n";
}

TEST(Version, TaggedDirtyBuildAfterTag) {
  auto r = version::VersionFrom(tagged(), "12.2.0");
  EXPECT_FALSE(r.error);
  const auto& b = r.info;
  // Built up as the tag, "-" and the short hash because commits follow the tag, then "+" with the
  // commit count, and ".dirty" for uncommitted changes. Pre and Build hold the parts after "-" and
  // "+".
  EXPECT_EQ(b.Short(), "v3.1.4-4f2a9c1+2.dirty");
  EXPECT_EQ(b.Pre, "4f2a9c1");
  EXPECT_EQ(b.Build, "2.dirty");
  EXPECT_EQ(b.Major, 3u);
  EXPECT_EQ(b.Minor, 1u);
  EXPECT_EQ(b.Patch, 4u);
  // Compares the whole text, so the order of the blocks and each blank line count. Commits after
  // the tag make the tag a "Version Base" and bring in the commit hash.
  EXPECT_EQ(b.Detail(),
            "v3.1.4-4f2a9c1+2.dirty\n"
            "\n"
            "====\n"
            "Source Control: git\n"
            "Repo URI: (unknown)\n"
            "Version Base: v3.1.4\n"
            "Commit Hash: 4f2a9c1e7b0d3a58e6c2b9f1d07a4e3c8b5d2f60\n"
            "# of Commits Since v3.1.4: 2\n"
            "Uncommitted/Unstaged Changes: yes (dirty/monkeypatched build)\n"
            "====\n"
            "Major: 3\n"
            "Minor: 1\n"
            "Patch: 4\n"
            "====\n"
            "Build User: root\n"
            "Build Time: 2023-11-14 22:13:20 +0000 UTC\n"
            "Build Host: build-01\n" +
                toolchainLine());
}

// Without a tag the version is "git-" and the full hash, and Pre holds the full hash too, not the
// short one.
TEST(Version, UntaggedCleanBuild) {
  auto r = version::VersionFrom(
      with(tagged(), {{"tag", ""}, {"postTagCommits", "0"}, {"dirty", "0"}}), "12.2.0");
  EXPECT_FALSE(r.error);
  const auto& b = r.info;
  EXPECT_EQ(b.Short(), std::string("git-") + kHash);
  EXPECT_EQ(b.Pre, kHash);
  EXPECT_EQ(b.Build, "");
  EXPECT_EQ(b.Major + b.Minor + b.Patch, 0u);
  // The commit count is given relative to the short hash for want of a tag, and there is no block
  // of Major, Minor and Patch lines.
  EXPECT_EQ(b.Detail(), std::string("git-") + kHash +
                            "\n"
                            "\n"
                            "====\n"
                            "Source Control: git\n"
                            "Repo URI: (unknown)\n"
                            "Version: (Unversioned)\n"
                            "Commit Hash: 4f2a9c1e7b0d3a58e6c2b9f1d07a4e3c8b5d2f60\n"
                            "# of Commits Since 4f2a9c1: 0\n"
                            "Uncommitted/Unstaged Changes: no (clean build)\n"
                            "====\n"
                            "Build User: root\n"
                            "Build Time: 2023-11-14 22:13:20 +0000 UTC\n"
                            "Build Host: build-01\n" +
                            toolchainLine());
}

// The short text and the numbers derived from it.
TEST(Version, ShortTextAndNumbers) {
  // One build per row: the settings, then the short text, its two suffix parts and the three
  // numbers expected from it.
  struct Case {
    const char* name;
    Settings settings;
    std::string shortText, pre, build;
    uint64_t major, minor, patch;
  };
  // A clean build exactly at the tag, where the short text is the bare tag.
  const Settings atTag = with(tagged(), {{"postTagCommits", "0"}, {"dirty", "0"}});
  // A std::string, so that the rows can join it to "git-" with +, which two character arrays do
  // not allow.
  const std::string hash = kHash;
  // The numbers depend on the whole short text being valid, not on the tag alone. "v2.5" gives 2
  // and 5, but "v2.5-4f2a9c1+2.dirty" gives zeros, since a suffix needs three numbers before it.
  // The short hash 0123456 also zeroes them, because a numeric pre-release may not start with 0. A
  // major number too large for 64 bits becomes 0 on its own, leaving 7 and 8 in place.
  const Case cases[] = {
      {"clean at tag", atTag, "v3.1.4", "", "", 3, 1, 4},
      {"dirty at tag", with(atTag, {{"dirty", "1"}}), "v3.1.4+0.dirty", "", "0.dirty", 3, 1, 4},
      {"clean after tag", with(tagged(), {{"dirty", "0"}}), "v3.1.4-4f2a9c1+2", "4f2a9c1", "2", 3,
       1, 4},
      {"tag without v", with(tagged(), {{"tag", "3.1.4"}}), "3.1.4-4f2a9c1+2.dirty", "4f2a9c1",
       "2.dirty", 0, 0, 0},
      {"untagged, no hash", with(atTag, {{"tag", ""}, {"hash", ""}, {"postTagCommits", ""}}),
       "git-", "", "", 0, 0, 0},
      {"untagged, dirty", with(atTag, {{"tag", ""}, {"dirty", "1"}}), "git-" + hash + "+0.dirty",
       hash, "0.dirty", 0, 0, 0},
      {"major shorthand", with(atTag, {{"tag", "v2"}}), "v2", "", "", 2, 0, 0},
      {"major.minor shorthand", with(atTag, {{"tag", "v2.5"}}), "v2.5", "", "", 2, 5, 0},
      {"shorthand with suffix", with(tagged(), {{"tag", "v2.5"}}), "v2.5-4f2a9c1+2.dirty",
       "4f2a9c1", "2.dirty", 0, 0, 0},
      {"pre-release tag", with(tagged(), {{"tag", "v1.20.300-rc.1"}, {"dirty", "0"}}),
       "v1.20.300-rc.1-4f2a9c1+2", "4f2a9c1", "2", 1, 20, 300},
      {"numeric short hash with leading zero", with(tagged(), {{"shortHash", "0123456"}}),
       "v3.1.4-0123456+2.dirty", "0123456", "2.dirty", 0, 0, 0},
      {"major beyond 64 bits", with(atTag, {{"tag", "v99999999999999999999.7.8"}}),
       "v99999999999999999999.7.8", "", "", 0, 7, 8},
      {"no settings", {}, "-", "", "", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Looks at the record alone; whether an error is reported is checked in ParseErrors.
    const auto b = version::VersionFrom(c.settings, "1").info;
    EXPECT_EQ(b.Short(), c.shortText);
    EXPECT_EQ(b.Pre, c.pre);
    EXPECT_EQ(b.Build, c.build);
    EXPECT_EQ(b.Major, c.major);
    EXPECT_EQ(b.Minor, c.minor);
    EXPECT_EQ(b.Patch, c.patch);
  }
}

// Only the exact text "1" means dirty. Other words for yes, "01" and a leading blank all count as
// clean.
TEST(Version, DirtyOnlyForOne) {
  for (const char* text : {"0", "", "true", "yes", "TRUE", "01", " 1"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(version::VersionFrom(with(tagged(), {{"dirty", text}}), "1").info.Dirty);
  }
  EXPECT_TRUE(version::VersionFrom(tagged(), "1").info.Dirty);
}

TEST(Version, DetailVersionBlock) {
  // Still dirty, but with no commits after the tag: the label is then "Version", not "Version
  // Base", and the commit hash is left out.
  auto atTag = version::VersionFrom(with(tagged(), {{"postTagCommits", "0"}}), "1").info;
  // The leading newline ties the match to the start of a line.
  EXPECT_NE(atTag.Detail().find("\nVersion: v3.1.4\n# of Commits Since v3.1.4: 0\n"),
            std::string::npos);
  EXPECT_EQ(atTag.Detail().find("Commit Hash:"), std::string::npos);

  // A tag that is no valid version still shows its (zero) numbers.
  auto noV = version::VersionFrom(with(tagged(), {{"tag", "3.1.4"}}), "1").info;
  // The block appears because a tag is set, even an invalid one; the untagged build above has
  // none.
  EXPECT_NE(noV.Detail().find("====\nMajor: 0\nMinor: 0\nPatch: 0\n====\n"), std::string::npos);
}

// Which parse error Version reports, and what the failed fields hold.
TEST(Version, ParseErrors) {
  struct Case {
    const char* name;
    // Applied on top of tagged() with its tag emptied.
    Settings changes;
    std::optional<std::string> error;
    uint64_t commits;
    std::optional<int64_t> time;
  };
  // The tag is emptied because a valid version would drop the error that these rows look for, as
  // the check after the loop shows.
  const Settings untagged = {{"tag", ""}};
  auto syntax = [](std::string text) {
    return "cannot parse \"" + text + "\" as an integer: invalid syntax";
  };
  // Used for a well-formed number outside the limits. For the commit count these are 0 and the
  // largest signed 64-bit value, so both -3 and 9223372036854775808 fail.
  auto range = [](std::string text) {
    return "cannot parse \"" + text + "\" as an integer: value out of range";
  };
  // The time has the last word on the error. A good time clears a bad count's error, a bad time
  // replaces it, and an empty or blank time leaves it standing. A blank count or time is no error
  // in itself, but blanks around digits are a syntax fault, as nothing is trimmed. A failed count
  // is left at 0 and a failed time unset.
  const Case cases[] = {
      {"bad count, good time", {{"postTagCommits", "two"}}, std::nullopt, 0, 1700000000},
      {"bad count, no time",
       {{"postTagCommits", "two"}, {"time", ""}},
       syntax("two"),
       0,
       std::nullopt},
      {"bad count, blank time",
       {{"postTagCommits", "2x"}, {"time", " \t"}},
       syntax("2x"),
       0,
       std::nullopt},
      {"time with blanks", {{"time", " 1700000000 "}}, syntax(" 1700000000 "), 2, std::nullopt},
      {"bad count and bad time",
       {{"postTagCommits", "x"}, {"time", "y"}},
       syntax("y"),
       0,
       std::nullopt},
      {"count out of range",
       {{"postTagCommits", "9223372036854775808"}, {"time", ""}},
       range("9223372036854775808"),
       0,
       std::nullopt},
      {"negative count", {{"postTagCommits", "-3"}, {"time", ""}}, range("-3"), 0, std::nullopt},
      {"signed values", {{"postTagCommits", "+3"}, {"time", "-1"}}, std::nullopt, 3, -1},
      {"blank count", {{"postTagCommits", "  "}}, std::nullopt, 0, 1700000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = version::VersionFrom(with(with(tagged(), untagged), c.changes), "1");
    if (c.error) {
      // Stops the test here if there is no error, since the next line reads it.
      ASSERT_TRUE(r.error);
      EXPECT_EQ(*r.error, *c.error);
    } else {
      // The error is read only if the check fails, which is just when there is one.
      EXPECT_FALSE(r.error) << *r.error;
    }
    EXPECT_EQ(r.info.PostTagCommits, c.commits);
    // Compares optionals, so an unset time differs from any real one, including -1, the second
    // before 1970.
    EXPECT_EQ(r.info.BuildTime, c.time);
  }
  // A valid version drops the pending error; the failed field stays at zero.
  auto r = version::VersionFrom(with(tagged(), {{"time", "soon"}}), "1");
  EXPECT_FALSE(r.error);
  // The unparsable time stays unset, and an unset time prints as the first second of year 1.
  EXPECT_NE(r.info.Meta().find("Build Time: 0001-01-01 00:00:00 +0000 UTC\n"), std::string::npos);
}

// A sudo user that is set and differs from the user is shown as the real one, with the user as
// "Sudo Build User". If it is empty or the same name, one line is enough.
TEST(Version, MetaUsers) {
  struct Case {
    const char *user, *sudoUser, *lines;
  };
  const Case cases[] = {
      {"root", "", "Build User: root\n"},
      {"root", "alice", "Real Build User: alice\nSudo Build User: root\n"},
      {"alice", "alice", "Build User: alice\n"},
  };
  for (const auto& c : cases) {
    auto b =
        version::VersionFrom(with(tagged(), {{"user", c.user}, {"sudoUser", c.sudoUser}}), "12.2.0")
            .info;
    EXPECT_EQ(b.Meta(), std::string(c.lines) +
                            "Build Time: 2023-11-14 22:13:20 +0000 UTC\n"
                            "Build Host: build-01\n" +
                            toolchainLine());
  }
}

// What the build compiled in; the texts made of it are checked end to end
// (tests/e2e/test_version.py), the mapping of settings by VersionFrom above.
TEST(Version, CompiledSettings) {
  const Settings s = version::CompiledSettings();
  std::vector<std::string> keys;
  for (const auto& [key, value] : s) keys.push_back(key);
  // The whole list must match, in sorted order, so a setting added to or removed from the build
  // has to be changed here too.
  EXPECT_EQ(keys, (std::vector<std::string>{"dirty", "hash", "host", "postTagCommits", "repoUri",
                                            "shortHash", "sourceControl", "sudoUser", "tag", "time",
                                            "user"}));
  EXPECT_EQ(s.at("repoUri"), "(unknown)");
  // The build always records a parsable time; git facts only in a checkout.
  EXPECT_TRUE(version::ParseInt64(s.at("time")));
  // Outside a git checkout these facts may be missing, so they are checked only when a hash was
  // recorded.
  if (s.at("sourceControl") == "git" && !s.at("hash").empty()) {
    // Git writes a SHA-1 hash as 40 hex digits and a SHA-256 hash as 64.
    EXPECT_TRUE(s.at("hash").size() == 40 || s.at("hash").size() == 64) << s.at("hash");
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // short hash is a prefix.
    EXPECT_EQ(s.at("hash").rfind(s.at("shortHash"), 0), 0u);
    EXPECT_TRUE(version::ParseInt64(s.at("postTagCommits"), 0));
    EXPECT_TRUE(s.at("dirty") == "0" || s.at("dirty") == "1");
  }
  // The toolchain line names the compiler of this build and its version.
  const std::string meta = version::Version().info.Meta();
  // The pattern wants the toolchain line to be the last one, with a three-part number, as in "g++
  // Version: 12.2.0". The compiler differs between builds, so no fixed text would do.
  EXPECT_TRUE(
      std::regex_search(meta, std::regex("\n(g|clang)\\+\\+ Version: \\d+\\.\\d+\\.\\d+\\n$")))
      << meta;
}

TEST(ParseInt64, Cases) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    const char* text;
    std::optional<int64_t> value;  // nullopt: fails
    const char* why;
  };
  // A sign is allowed once and needs digits after it, and leading zeros do not switch to octal:
  // "007" is 7. A syntax fault outranks an overflow, so twenty nines followed by "x" report
  // invalid syntax.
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
    if (c.value) {
      // Ends the test on failure, before the next line reads a value that is not there.
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r, *c.value);
    } else {
      ASSERT_FALSE(r);
      EXPECT_TRUE(r.error().ends_with(c.why)) << r.error();
    }
  }
  // Being below the given minimum of 0 is reported as a range fault, not as bad syntax.
  EXPECT_EQ(version::ParseInt64("-1", 0).error(),
            "cannot parse \"-1\" as an integer: value out of range");
  EXPECT_EQ(version::ParseInt64("a\"b\n").error(),
            "cannot parse \"a\\\"b\\x0a\" as an integer: invalid syntax");
}

// The digits of every integer parser: bases, underscores, and which fault wins.
TEST(ParseDigits, Cases) {
  using version::IntFault;
  // The largest unsigned 64-bit value: ...615 in decimal and sixteen f digits in hex must fit, and
  // the next number up is a range fault.
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  struct Case {
    const char* text;
    unsigned base;
    bool underscores;
    std::expected<uint64_t, IntFault> want;
  };
  const auto syntax = std::unexpected(IntFault::Syntax);
  const auto range = std::unexpected(IntFault::Range);
  // A digit must be smaller than the base, so "8" fails in base 8 and "2" in base 2. Letters count
  // in either case: "FfFf" is 0xffff.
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

TEST(Chars, ClassesAndDigitValues) {
  struct Case {
    char c;
    bool digit, hex, alpha;
    // 36 marks a character that is no digit in any base up to 36, being one above the 35 of 'Z'.
    unsigned value;
  };
  // Includes the direct neighbours of each ASCII range, where a wrong bound would show: '/' and
  // ':' around the digits, '@' and '[' around the capitals, '`' and '{' around the small letters.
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
    // Shown as a number because a raw byte such as \xb2 may not print; where char is signed, that
    // one appears as -78.
    SCOPED_TRACE(testing::Message() << "char " << static_cast<int>(c.c));
    EXPECT_EQ(version::IsDigit(c.c), c.digit);
    EXPECT_EQ(version::IsHexDigit(c.c), c.hex);
    EXPECT_EQ(version::IsAlpha(c.c), c.alpha);
    EXPECT_EQ(version::DigitValue(c.c), c.value);
  }
  // An empty text counts as blank.
  for (const char* blank : {"", " ", "\t\n\v\f\r "}) EXPECT_TRUE(version::IsBlank(blank));
  // The no-break space is not blank, either as the single byte \xa0 or as UTF-8, and neither is
  // the control \x1c.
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
  // The counter is an int because an 8-bit type could not reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    SCOPED_TRACE(testing::Message() << "byte " << b);
    EXPECT_EQ(version::IsAlnum(c), alnum.find(c) != std::string_view::npos);
    EXPECT_EQ(version::IsSpace(c), space.find(c) != std::string_view::npos);
    // Both alphabets are in the same order, so the position of a capital is also that of its small
    // letter: 'C' is found at 2, and lower[2] is 'c'.
    const size_t up = upper.find(c);
    EXPECT_EQ(version::ToLower(c), up != std::string_view::npos ? lower[up] : c);
  }
}

// A text lowered byte by byte: the bytes of UTF-8 and the controls stay.
TEST(Chars, TextLoweredAsInAscii) {
  EXPECT_EQ(version::ToLower(std::string_view("HTTPS://NB.Example:8443/")),
            "https://nb.example:8443/");
  // The two bytes \xc3\x84 are a capital letter in UTF-8 and still stay unchanged; only the ASCII
  // Z is lowered.
  EXPECT_EQ(version::ToLower(std::string_view("\xc3\x84\xc3\xa4 \x01Z\x7f@[`{")),
            "\xc3\x84\xc3\xa4 \x01z\x7f@[`{");
  EXPECT_EQ(version::ToLower(std::string_view("")), "");
  // The explicit length of 3 keeps the NUL inside the text, so the B behind it must be lowered as
  // well.
  EXPECT_EQ(version::ToLower(std::string_view("a\0B", 3)), std::string("a\0b", 3));
}

TEST(Quote, ControlBytesEscapedOthersAsTheyAre) {
  struct Case {
    std::string in;
    const char* out;
  };
  // Quotes and backslashes get a backslash, and control bytes including \x7f become \x with two
  // hex digits. Bytes from \x80 up pass through, even where they are not valid UTF-8.
  const Case cases[] = {
      {"", "\"\""},
      {"12x", "\"12x\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string("\0\x01\n\x1f\x7f", 5), "\"\\x00\\x01\\x0a\\x1f\\x7f\""},
      {"caf\xc3\xa9 \xff\x80", "\"caf\xc3\xa9 \xff\x80\""},
  };
  for (const auto& c : cases) EXPECT_EQ(version::Quote(c.in), c.out);
}

TEST(Semver, Canonical) {
  struct Case {
    const char* text;
    std::optional<std::string> canonical;  // nullopt: invalid
  };
  // The "v" must be there in lower case. Pre-release parts may hold letters, digits and hyphens
  // but not be empty, so "v1.2.3--" is valid with "-" as its pre-release, while "a..b" and "a_b"
  // are refused.
  const Case cases[] = {
      {"v1", "v1.0.0"},
      {"v1.2", "v1.2.0"},
      {"v0.0.0", "v0.0.0"},
      {"v10.20.30", "v10.20.30"},
      {"v1.2.3-rc.1", "v1.2.3-rc.1"},
      {"v1.2.3-0.a-b.x7", "v1.2.3-0.a-b.x7"},
      {"v1.2.3+meta", "v1.2.3"},
      {"v1.2.3-rc.1+build.007", "v1.2.3-rc.1"},
      {"v1.2.3--", "v1.2.3--"},
      {"", std::nullopt},
      {"v", std::nullopt},
      {"1.2.3", std::nullopt},
      {"V1.2.3", std::nullopt},
      {"v01.2.3", std::nullopt},
      {"v1.02.3", std::nullopt},
      {"v1.2.03", std::nullopt},
      {"v1.2.3.4", std::nullopt},
      {"v1.", std::nullopt},
      {"v1.2.", std::nullopt},
      {"v1..3", std::nullopt},
      {"v1-rc", std::nullopt},
      {"v1.2+meta", std::nullopt},
      {"v1.2.3-", std::nullopt},
      {"v1.2.3-01", std::nullopt},
      {"v1.2.3-a..b", std::nullopt},
      {"v1.2.3-a.", std::nullopt},
      {"v1.2.3-a_b", std::nullopt},
      {"v1.2.3+", std::nullopt},
      {"v1.2.3+a+b", std::nullopt},
      {"v1.2.3 ", std::nullopt},
      {"git-4f2a9c1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(version::semver::Canonical(c.text), c.canonical);
    EXPECT_EQ(version::semver::IsValid(c.text), c.canonical.has_value());
  }
}

TEST(FormatUTC, Cases) {
  struct Case {
    // An unset time must give the same text as -62135596800, the first second of year 1.
    std::optional<int64_t> seconds;
    const char* text;
  };
  // Times before 1970 must round down to the day: -1 is the last second of 1969-12-31, not a
  // moment on 1970-01-01. Years have at least four digits, with any minus sign in front of the
  // padding, as in -0001, and grow beyond four from 10000 on.
  const Case cases[] = {
      {std::nullopt, "0001-01-01 00:00:00 +0000 UTC"},
      {-62135596800, "0001-01-01 00:00:00 +0000 UTC"},
      {0, "1970-01-01 00:00:00 +0000 UTC"},
      {-1, "1969-12-31 23:59:59 +0000 UTC"},
      {1700000000, "2023-11-14 22:13:20 +0000 UTC"},
      {951782400, "2000-02-29 00:00:00 +0000 UTC"},
      {4107542399, "2100-02-28 23:59:59 +0000 UTC"},
      {4107542400, "2100-03-01 00:00:00 +0000 UTC"},
      {253402300800, "10000-01-01 00:00:00 +0000 UTC"},
      {-62167219200, "0000-01-01 00:00:00 +0000 UTC"},
      {-62167219201, "-0001-12-31 23:59:59 +0000 UTC"},
      {std::numeric_limits<int64_t>::max(), "292277026596-12-04 15:30:07 +0000 UTC"},
      {std::numeric_limits<int64_t>::min(), "-292277022657-01-27 08:29:52 +0000 UTC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(version::FormatUTC(c.seconds), c.text);
  }
}

}  // namespace
