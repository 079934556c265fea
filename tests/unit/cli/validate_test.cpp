// Validation of a complete Args record.
#include <gtest/gtest.h>

#include "cli/fastswitch.h"
#include "cli/validate.h"
#include "libvirt/lvbounds.h"
#include "netbox/pagesize.h"

namespace {

using skarnwell::Args;

// Builds the complete line for one failing field, so the cases compare whole reports. It has no
// line break at the end; cases with several failures put one between the lines.
std::string line(const std::string& field, const std::string& tag) {
  return "Key: 'Args." + field + "' Error:Field validation for '" + field + "' failed on the '" +
         tag + "' tag";
}

TEST(Validate, Rules) {
  Args good;
  good.NbUri = "https://netbox.example.org/";
  // An empty token is enough here: the required rule asks whether the field is set, as the case
  // that resets it shows. LvUri differs, since a present but empty one fails its uri rule.
  good.NbToken = "";
  EXPECT_TRUE(skarnwell::validateArgs(good));

  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; each one gets the
    // record to alter as its argument.
    void (*change)(Args&);
    std::string report;
  };
  const std::vector<Case> cases = {
      {"empty NbUri passes", [](Args& a) { a.NbUri.clear(); }, ""},
      {"relative NbUri", [](Args& a) { a.NbUri = "netbox"; }, line("NbUri", "uri")},
      {"absent token", [](Args& a) { a.NbToken.reset(); }, line("NbToken", "required")},
      {"the token file in place of the token",
       [](Args& a) {
         // The token has to go as well: with both set, the report would be excluded_with for
         // TokenFile.
         a.NbToken.reset();
         a.TokenFile = "/etc/skarnwell/token";
       },
       ""},
      {"the token and the token file", [](Args& a) { a.TokenFile = "/t"; },
       line("TokenFile", "excluded_with")},
      {"LvUri present", [](Args& a) { a.LvUri = "qemu:///system"; }, ""},
      {"LvUri present and empty", [](Args& a) { a.LvUri = ""; }, line("LvUri", "uri")},
      {"Diff with LvUri",
       [](Args& a) {
         a.Diff = true;
         a.LvUri = "qemu:///system";
       },
       ""},
      {"Diff without LvUri", [](Args& a) { a.Diff = true; }, line("Diff", "excluded_without")},
      {"other fields are not checked",
       [](Args& a) {
         a.LvName = "bad name";
         a.OutFile = "";
         a.LvBridgeIface = "";
       },
       ""},
      {"all three, in record order",
       [](Args& a) {
         // The fields are spoiled in the reverse of the expected order, which shows that the
         // report follows the record and not the assignments.
         a.LvUri = "bad uri";
         a.NbToken.reset();
         a.NbUri = "bad uri";
       },
       line("NbUri", "uri") + "\n" + line("NbToken", "required") + "\n" + line("LvUri", "uri")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case alters its own copy, so no change carries over to the next one.
    Args a = good;
    c.change(a);
    auto r = skarnwell::validateArgs(a);
    if (c.report.empty()) {
      // The streamed error is evaluated only when the expectation fails, so a successful result is
      // never asked for its error.
      EXPECT_TRUE(r) << r.error().text;
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text, c.report);
    }
  }
}

std::string badPageSize(const std::string& shown) {
  return "invalid value for SKARNWELL_PAGE_SIZE (expected a whole number from 1 to 1000): " + shown;
}

// Validation and parsePageSize are checked on the same texts, because they must agree on what is a
// page size. 1 and 1000 are the accepted ends, 0 and 1001 their refused neighbours.
TEST(Validate, PageSize) {
  Args good;
  good.NbToken = "t";
  for (std::string ok : {"1", "7", "50", "999", "1000"}) {
    Args a = good;
    a.PageSize = ok;
    auto r = skarnwell::validateArgs(a);
    EXPECT_TRUE(r) << ok << ": " << r.error().text;
    auto n = skarnwell::parsePageSize(ok);
    ASSERT_TRUE(n) << ok;
    // Printing the number must give the text back, which holds only for digits without a sign or
    // leading zeros.
    EXPECT_EQ(std::to_string(*n), ok);
  }
  // Only plain decimal digits: none of the option parser's literal forms.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"", R"("")"},
      {"0", R"("0")"},
      {"1001", R"("1001")"},
      {"9999", R"("9999")"},
      {"4294967297", R"("4294967297")"},
      {"99999999999999999999", R"("99999999999999999999")"},
      {"abc", R"("abc")"},
      {"+5", R"("+5")"},
      {"-5", R"("-5")"},
      {" 5", R"(" 5")"},
      {"5 ", R"("5 ")"},
      {"010", R"("010")"},
      {"0x10", R"("0x10")"},
      {"1_000", R"("1_000")"},
      {"5\n", R"("5\n")"},
      {"\xd9\xa5", "\"\xd9\xa5\""},  // ARABIC-INDIC DIGIT FIVE
  };
  // 4294967297 is 2^32 + 1, which would pass as 1 if it were cut to 32 bits. The shown form
  // escapes a line break as \n but keeps the bytes of a non-ASCII digit.
  for (const auto& [text, shown] : refused) {
    SCOPED_TRACE(text);
    Args a = good;
    a.PageSize = text;
    auto r = skarnwell::validateArgs(a);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, badPageSize(shown));
    EXPECT_FALSE(skarnwell::parsePageSize(text));
  }
  // After the failing fields of the record, as one more line.
  Args a;
  // The token is left unset here, so the record has a failing field of its own to come before the
  // page size.
  a.PageSize = "0";
  auto r = skarnwell::validateArgs(a);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, line("NbToken", "required") + "\n" + badPageSize(R"("0")"));
}

// The libvirt bounds: seconds, the time-out from 1, the lock's wait from 0
// (do not wait), both up to an hour; every bad value is one more line, in
// record order.
TEST(Validate, LibvirtBounds) {
  // The seconds default to 30 and 60, the bounds expected when a variable is unset. A case with
  // only the time-out set, such as "45", must still give the wait of 60.
  struct Case {
    std::optional<std::string> timeout, wait;
    std::string report;  // empty: valid
    long timeoutSeconds = 30, waitSeconds = 60;
  };
  const std::string badTimeout =
      "invalid value for SKARNWELL_LV_TIMEOUT (expected a whole number from 1 to 3600): ";
  const std::string badWait =
      "invalid value for SKARNWELL_LV_LOCK_WAIT (expected a whole number from 0 to 3600): ";
  const Case cases[] = {
      {std::nullopt, std::nullopt, ""},
      {"1", "0", "", 1, 0},
      {"3600", "3600", "", 3600, 3600},
      {"45", std::nullopt, "", 45, 60},
      {"0", std::nullopt, badTimeout + R"("0")"},
      {"3601", "00", badTimeout + R"("3601")" + "\n" + badWait + R"("00")"},
      {"", "-1", badTimeout + R"("")" + "\n" + badWait + R"("-1")"},
      {std::nullopt, "1e3", badWait + R"("1e3")"},
      {" 5", "5s", badTimeout + R"(" 5")" + "\n" + badWait + R"("5s")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeout.value_or("(unset)") + " / " + c.wait.value_or("(unset)"));
    Args a;
    a.NbToken = "t";
    a.LvTimeout = c.timeout;
    a.LockWait = c.wait;
    auto r = skarnwell::validateArgs(a);
    // Bad values end here, before the bounds are read from the record. "00" is among them although
    // a wait of 0 is allowed: a leading zero is refused as it is for the page size.
    if (!c.report.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text, c.report);
      continue;
    }
    ASSERT_TRUE(r) << r.error().text;
    const skarnwell::LvBounds b = skarnwell::lvBoundsOf(a);
    EXPECT_EQ(b.timeout.count(), c.timeoutSeconds);
    EXPECT_EQ(b.lockWait.count(), c.waitSeconds);
  }
}

// SKARNWELL_FAST reads as the environment's switches do; anything else is
// refused by name, after the page size.
TEST(Validate, FastSwitch) {
  const std::vector<std::pair<std::string, bool>> taken = {
      {"", true},       {"1", true},      {"t", true},      {"T", true},  {"TRUE", true},
      {"true", true},   {"True", true},   {"0", false},     {"f", false}, {"F", false},
      {"FALSE", false}, {"false", false}, {"False", false},
  };
  // Sets a token so that the switch is the only field that can fail, and a report then holds its
  // line alone.
  const auto validated = [](const std::string& text) {
    Args a;
    a.NbToken = "t";
    a.Fast = text;
    return skarnwell::validateArgs(a);
  };
  for (const auto& [text, on] : taken) {
    SCOPED_TRACE(text);
    auto r = validated(text);
    EXPECT_TRUE(r) << r.error().text;
    // Validation only says that the text is acceptable; this checks which way it reads, with the
    // empty text as on.
    EXPECT_EQ(skarnwell::parseFast(text), on);
  }
  const std::string expected =
      "invalid value for SKARNWELL_FAST (expected a boolean: 1, t, true or 0, f, false): ";
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"yes", R"("yes")"}, {"2", R"("2")"},       {" 1", R"(" 1")"},
      {"on", R"("on")"},   {"tRUE", R"("tRUE")"}, {"1\n", R"("1\n")"},
  };
  for (const auto& [text, shown] : refused) {
    SCOPED_TRACE(text);
    auto r = validated(text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, expected + shown);
  }
  // With both values bad, the report must keep both lines, the page size first.
  Args a;
  a.NbToken = "t";
  a.PageSize = "0";
  a.Fast = "x";
  auto r = skarnwell::validateArgs(a);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, badPageSize(R"("0")") + "\n" + expected + R"("x")");
}

}  // namespace
