// The option parser: syntax, values, environment precedence and messages.
#include <gtest/gtest.h>

#include "cli/help.h"
#include "cli/optable.h"
#include "cli/options.h"
#include "fakeenv.h"

namespace {

using skarnwell::Args;
using skarnwell::ParseStop;
using Env = FakeEnv;
using Words = std::vector<std::string>;

// Program name and width are fixed, so help texts can be compared exactly, and options take their
// variables from env, which is empty by default. No warning string is passed; tests of leftover
// words call parseArgs themselves.
std::expected<Args, ParseStop> parse(const Words& words, const Env& env = {}) {
  return skarnwell::parseArgs(words, fakeEnv(env), "skarnwell", 80);
}

std::string defaultUri() {
  return std::string(*skarnwell::findLong("netbox-uri")->defaultValue);
}

// The fields that differ from a run without options or environment, in
// record order, e.g. "NbActiveOnly SiteID=5 NbToken=''".
std::string changed(const Args& a) {
  // The tests compare this string as a whole, so it also proves that no other field changed. A new
  // field of Args has to be added here, or the tests will not notice when it is set by mistake.
  std::string out;
  auto add = [&out](const std::string& s) { out += (out.empty() ? "" : " ") + s; };
  // The value is read without a check, so callers must first make sure that the optional is set.
  auto text = [](const std::optional<std::string>& v) { return "'" + *v + "'"; };
  if (a.Version) add("Version");
  if (a.DetailVersion) add("DetailVersion");
  if (a.DoDebug) add("DoDebug");
  // This field is a plain string with a default, so being set shows only as a difference: giving
  // the default explicitly looks the same as not giving it.
  if (a.NbUri != defaultUri()) add("NbUri='" + a.NbUri + "'");
  // Testing for presence, not for content, keeps an empty token apart from none: the first prints
  // NbToken='' and the second prints nothing.
  if (a.NbToken) add("NbToken=" + text(a.NbToken));
  if (a.TokenFile) add("TokenFile=" + text(a.TokenFile));
  if (a.NbActiveOnly) add("NbActiveOnly");
  if (a.SiteID) add("SiteID=" + std::to_string(*a.SiteID));
  if (a.TenantID) add("TenantID=" + std::to_string(*a.TenantID));
  if (a.PubCloudOnly) add("PubCloudOnly");
  if (a.LvUri) add("LvUri=" + text(a.LvUri));
  if (a.Diff) add("Diff");
  if (a.LvName) add("LvName=" + text(a.LvName));
  if (a.LvBridgeIface != "obr0") add("LvBridgeIface='" + a.LvBridgeIface + "'");
  if (a.OutFile) add("OutFile=" + text(a.OutFile));
  if (a.PageSize) add("PageSize=" + text(a.PageSize));
  if (a.Fast) add("Fast=" + text(a.Fast));
  return out;
}

TEST(Options, DefaultsWithoutOptionsOrEnvironment) {
  auto a = parse({});
  ASSERT_TRUE(a) << a.error().text;
  EXPECT_EQ(changed(*a), "");
  EXPECT_EQ(a->LvBridgeIface, "obr0");
  // Without this, the next check would also pass if both sides were empty.
  EXPECT_FALSE(defaultUri().empty());
  EXPECT_EQ(a->NbUri, defaultUri());
}

// One command line with its environment; fields is the exact text that changed() must return for
// the result.
struct Accepted {
  Words words;
  Env env;
  std::string fields;
};

// In a group, the last letter may take the next word, so "-as 5" sets the switch and SiteID=5.
// Numbers follow their prefix: 010 is octal and gives 8, 0x10 gives 16, and 0b1_01 is binary 101
// and gives 5, with the underscore only separating digits. When an option is repeated, the last
// value counts.
TEST(Options, AcceptedCommandLines) {
  // A bare option with an optional value falls back to its bare value, if it has one. -T does: "-T
  // 5" gives -1, leaves 5 over and also beats SKARNWELL_TID. -o has none, so a bare -o changes
  // nothing: "-o=x -o" keeps x, and SKARNWELL_OUTFILE still applies. A switch on the command line
  // wins over "false" in its variable, while an empty variable turns the switch on.
  const std::vector<Accepted> cases = {
      // Switches, alone and grouped.
      {{"-ad"}, {}, "DoDebug NbActiveOnly"},
      {{"-vV", "--pubcloud-only"}, {}, "Version DetailVersion PubCloudOnly"},
      // The three ways of giving a required value, short and long.
      {{"-s5"}, {}, "SiteID=5"},
      {{"-s=5"}, {}, "SiteID=5"},
      {{"-s", "5"}, {}, "SiteID=5"},
      {{"--site-id=5"}, {}, "SiteID=5"},
      {{"--site-id", "5"}, {}, "SiteID=5"},
      {{"-as", "5"}, {}, "NbActiveOnly SiteID=5"},
      {{"-s", "010"}, {}, "SiteID=8"},
      {{"-s", "0x10"}, {}, "SiteID=16"},
      {{"-s", "0b1_01"}, {}, "SiteID=5"},
      {{"-s", "1_000"}, {}, "SiteID=1000"},
      {{"-s", "0XfF"}, {}, "SiteID=255"},
      {{"-s", "18446744073709551615"}, {}, "SiteID=18446744073709551615"},
      {{"-T=-9223372036854775808"}, {}, "TenantID=-9223372036854775808"},
      {{"-T=+9223372036854775807"}, {}, "TenantID=9223372036854775807"},
      {{"-s", "1", "-s", "2"}, {}, "SiteID=2"},
      {{"-b", ""}, {}, "LvBridgeIface=''"},
      {{"-u", "http://x", "--netbox-uri=https://y/"}, {}, "NbUri='https://y/'"},
      // Optional values never take the next word.
      {{"-T"}, {}, "TenantID=-1"},
      {{"--tenant-id"}, {}, "TenantID=-1"},
      {{"-T", "5"}, {}, "TenantID=-1"},
      {{"-aT"}, {}, "NbActiveOnly TenantID=-1"},
      {{"-T5"}, {}, "TenantID=5"},
      {{"-T=5"}, {}, "TenantID=5"},
      {{"--tenant-id=5"}, {}, "TenantID=5"},
      {{"-T=-3"}, {}, "TenantID=-3"},
      {{"-t"}, {}, "NbToken=''"},
      {{"--token", "abc"}, {}, "NbToken=''"},
      {{"--token="}, {}, "NbToken=''"},
      {{"-tabc"}, {}, "NbToken='abc'"},
      {{"-l"}, {}, "LvUri=''"},
      {{"-l=qemu:///system"}, {}, "LvUri='qemu:///system'"},
      {{"-Dl"}, {}, "LvUri='' Diff"},
      {{"--diff"}, {{"SKARNWELL_DIFF", "false"}}, "Diff"},
      {{"-o"}, {}, ""},
      {{"-o="}, {}, "OutFile=''"},
      {{"-o=x", "-o"}, {}, "OutFile='x'"},
      // Leftover words, before and after options, and after "--".
      {{"word", "-d", "-", "---x"}, {}, "DoDebug"},
      {{"--", "-s", "5"}, {}, ""},
      {{"-n", "-"}, {}, "LvName='-'"},
      {{"-n", "---x"}, {}, "LvName='---x'"},
      // Quoted command-line values.
      {{"-n", R"("a\tb\x41\101\u00e9")"}, {}, "LvName='a\tbAA\xc3\xa9'"},
      {{"-n=\"\""}, {}, "LvName=''"},
      {{"-s", "\"12\""}, {}, "SiteID=12"},
      {{"-n", "a\"b"}, {}, "LvName='a\"b'"},
      // Environment: used when the command line leaves an option unset.
      {{}, {{"QD_NBTOKEN", "abc"}}, "NbToken='abc'"},
      {{}, {{"QD_NBTOKEN", ""}}, "NbToken=''"},
      {{"-t"}, {{"QD_NBTOKEN", "abc"}}, "NbToken=''"},
      // The token and the token file are one setting: either form on the
      // command line overrides both in the environment; both forms at the
      // same level stay for the validation to refuse.
      {{"-k", "/t"}, {}, "TokenFile='/t'"},
      {{"--token-file=/t"}, {}, "TokenFile='/t'"},
      {{}, {{"QD_NBTOKEN_FILE", "/t"}}, "TokenFile='/t'"},
      {{"-k", "/t"}, {{"QD_NBTOKEN", "abc"}}, "TokenFile='/t'"},
      {{"-k", "/t"}, {{"QD_NBTOKEN", "abc"}, {"QD_NBTOKEN_FILE", "/e"}}, "TokenFile='/t'"},
      {{"-tabc"}, {{"QD_NBTOKEN_FILE", "/e"}}, "NbToken='abc'"},
      {{"-t"}, {{"QD_NBTOKEN_FILE", "/e"}}, "NbToken=''"},
      {{"-tabc", "-k/t"}, {}, "NbToken='abc' TokenFile='/t'"},
      {{}, {{"QD_NBTOKEN", "abc"}, {"QD_NBTOKEN_FILE", "/e"}}, "NbToken='abc' TokenFile='/e'"},
      {{"-o"}, {{"SKARNWELL_OUTFILE", "/x"}}, "OutFile='/x'"},
      {{"-o=y"}, {{"SKARNWELL_OUTFILE", "/x"}}, "OutFile='y'"},
      {{"-T"}, {{"SKARNWELL_TID", "5"}}, "TenantID=-1"},
      {{}, {{"SKARNWELL_TID", "-0b11"}}, "TenantID=-3"},
      {{}, {{"SKARNWELL_SID", "0o17"}}, "SiteID=15"},
      {{}, {{"SKARNWELL_LVIFACE", ""}}, "LvBridgeIface=''"},
      {{}, {{"SKARNWELL_NBURI", ""}}, "NbUri=''"},
      {{}, {{"SKARNWELL_LVURI", ""}, {"SKARNWELL_LVNM", "\"n\""}}, "LvUri='' LvName='\"n\"'"},
      {{}, {{"SKARNWELL_DEBUG", ""}, {"SKARNWELL_ACTIVEONLY", "True"}}, "DoDebug NbActiveOnly"},
      {{}, {{"SKARNWELL_DEBUG", "0"}, {"SKARNWELL_PUBONLY", "F"}}, ""},
      {{"-d"}, {{"SKARNWELL_DEBUG", "false"}}, "DoDebug"},
      // The page size is environment only, taken as it is; validation judges it.
      {{}, {{"SKARNWELL_PAGE_SIZE", "1000"}}, "PageSize='1000'"},
      {{"-s", "1"}, {{"SKARNWELL_PAGE_SIZE", " abc"}}, "SiteID=1 PageSize=' abc'"},
      {{}, {{"SKARNWELL_PAGE_SIZE", ""}}, "PageSize=''"},
      // So is the switch of fast reads.
      {{}, {{"SKARNWELL_FAST", ""}}, "Fast=''"},
      {{"-s", "1"}, {{"SKARNWELL_FAST", "yes"}}, "SiteID=1 Fast='yes'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    auto a = parse(c.words, c.env);
    // A failed parse has no Args to read, so the test must stop here and not go on to changed().
    ASSERT_TRUE(a) << a.error().text;
    EXPECT_EQ(changed(*a), c.fields);
  }
}

// One command line that must fail; message is the complete error text, not just a part of it.
struct Refused {
  Words words;
  Env env;
  std::string message;
};

// Syntax is judged before range: "99999999999999999999x" is too large long before the x, yet is
// reported as not an integer. The limits are tested one step beyond the accepted ones:
// 18446744073709551615 passes as uint64 and ...616 does not. A plus sign is refused for uint64
// although int64 accepts it.
TEST(Options, ParseErrorMessages) {
  // A value can be attached to a letter only if that letter comes first in its word, so "-s5"
  // works but "-as5" fails, and so does "-aT5" although the value of -T is optional. A required
  // value is not taken from a word that looks like an option, as in "-s -5". After --tenant-id the
  // next word is never taken, so "-3" is read as an option of its own and 3 is the unknown flag.
  // The last row shows that command-line errors come before those in variables.
  const std::vector<Refused> cases = {
      {{"-x"}, {}, "unknown flag `x'"},
      {{"-dx"}, {}, "unknown flag `x'"},
      {{"-\xc3\xa9"}, {}, "unknown flag `\xc3\xa9'"},
      {{"--nope=1"}, {}, "unknown flag `nope'"},
      {{"--tenant-id", "-3"}, {}, "unknown flag `3'"},
      {{"--page-size=1000"}, {}, "unknown flag `page-size'"},
      {{"-s"}, {}, "expected argument for flag `-s, --site-id'"},
      {{"-d", "--netbox-uri"}, {}, "expected argument for flag `-u, --netbox-uri'"},
      {{"-as5"}, {}, "expected argument for flag `-s, --site-id'"},
      {{"-aT5"}, {}, "expected argument for flag `-T, --tenant-id'"},
      {{"-s", "-5"}, {}, "expected argument for flag `-s, --site-id', but got option `-5'"},
      {{"--site-id", "--debug"},
       {},
       "expected argument for flag `-s, --site-id', but got option `--debug'"},
      {{"-s", "--"}, {}, "expected argument for flag `-s, --site-id', but got double dash `--'"},
      {{"--debug=true"}, {}, "bool flag `-d, --debug' cannot have an argument"},
      {{"--debug="}, {}, "bool flag `-d, --debug' cannot have an argument"},
      {{"-ad=1"}, {}, "bool flag `-d, --debug' cannot have an argument"},
      {{"-s", "abc"},
       {},
       "invalid argument for flag `-s, --site-id' (expected uint64): \"abc\" is not an integer"},
      {{"-s="},
       {},
       "invalid argument for flag `-s, --site-id' (expected uint64): \"\" is not an integer"},
      {{"-s", "+5"},
       {},
       "invalid argument for flag `-s, --site-id' (expected uint64): \"+5\" is not an integer"},
      {{"-s", "0x"},
       {},
       "invalid argument for flag `-s, --site-id' (expected uint64): \"0x\" is not an integer"},
      {{"-s", "1__0"},
       {},
       "invalid argument for flag `-s, --site-id' (expected uint64): \"1__0\" is not an integer"},
      {{"-s", "0x_1"},
       {},
       "invalid argument for flag `-s, --site-id' (expected uint64): \"0x_1\" is not an integer"},
      {{"-s", "08"},
       {},
       "invalid argument for flag `-s, --site-id' (expected uint64): \"08\" is not an integer"},
      {{"-s", "18446744073709551616"},
       {},
       "invalid argument for flag `-s, --site-id' (expected uint64): \"18446744073709551616\" is "
       "out of range"},
      {{"-s", "99999999999999999999x"},
       {},
       "invalid argument for flag `-s, --site-id' (expected uint64): \"99999999999999999999x\" "
       "is not an integer"},
      {{"-T=-9223372036854775809"},
       {},
       "invalid argument for flag `-T, --tenant-id' (expected int64): \"-9223372036854775809\" "
       "is out of range"},
      {{"-T=--1"},
       {},
       "invalid argument for flag `-T, --tenant-id' (expected int64): \"--1\" is not an "
       "integer"},
      {{"-T=9223372036854775808"},
       {},
       "invalid argument for flag `-T, --tenant-id' (expected int64): \"9223372036854775808\" is "
       "out of range"},
      {{"-n", "\"abc"},
       {},
       "invalid argument for flag `-n, --libvirt-netname' (expected string): malformed quoted "
       "string"},
      {{"-t=\"a\\x00b\""},
       {},
       "invalid argument for flag `-t, --token' (expected string): quoted string holds a NUL "
       "character"},
      {{},
       {{"SKARNWELL_DEBUG", "yes"}},
       "invalid argument for flag `-d, --debug' (expected bool): \"yes\" is not a boolean"},
      {{},
       {{"SKARNWELL_SID", ""}},
       "invalid argument for flag `-s, --site-id' (expected uint64): \"\" is not an integer"},
      // The quote rule is for the command line only.
      {{},
       {{"SKARNWELL_SID", "\"5\""}},
       "invalid argument for flag `-s, --site-id' (expected uint64): \"\\\"5\\\"\" is not an "
       "integer"},
      // The first error stops the parse.
      {{"-x", "-y"}, {}, "unknown flag `x'"},
      {{"-s", "-1"},
       {{"SKARNWELL_DEBUG", "yes"}},
       "expected argument for flag `-s, --site-id', but got option `-1'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    auto a = parse(c.words, c.env);
    ASSERT_FALSE(a);
    // Help also arrives as an error, so the flag is what tells a refused command line from a
    // request for help.
    EXPECT_FALSE(a.error().help);
    EXPECT_EQ(a.error().text, c.message);
  }
}

// Help ends the parse at the word where it stands. In "-h -s" the missing site ID is therefore
// never noticed, and in "-T --help" the second word is not taken as the tenant.
TEST(Options, HelpWinsWhenItComesBeforeAnError) {
  const std::string help = skarnwell::helpText("skarnwell", 80);
  const std::vector<Words> helps = {{"-h"},  {"--help"},   {"-s", "5", "-T", "--help"},
                                    {"-dh"}, {"-h", "-x"}, {"-h", "-s"}};
  for (const auto& w : helps) {
    SCOPED_TRACE(testing::PrintToString(w));
    // "yes" is no valid boolean and would be refused, so getting help here proves that it is
    // returned before the variables are judged.
    auto a = parse(w, {{"SKARNWELL_DEBUG", "yes"}});
    ASSERT_FALSE(a);
    EXPECT_TRUE(a.error().help);
    EXPECT_EQ(a.error().text, help);
  }
  // With the order reversed, the error is met first and wins. "--help=1" does not count as a
  // request for help either.
  const std::vector<Words> noHelp = {{"-x", "-h"}, {"-s", "abc", "-h"}, {"--help=1"}};
  for (const auto& w : noHelp) {
    SCOPED_TRACE(testing::PrintToString(w));
    auto a = parse(w);
    ASSERT_FALSE(a);
    EXPECT_FALSE(a.error().help);
  }
  // After the double dash, -h is only a leftover word, so the parse succeeds.
  EXPECT_TRUE(parse({"--", "-h"}));
}

TEST(Options, HelpUsesTheProgramNameAndWidth) {
  auto a = skarnwell::parseArgs({"-h"}, fakeEnv({}), "netgen", 120);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().text, skarnwell::helpText("netgen", 120));
  EXPECT_TRUE(a.error().text.starts_with("Usage:\n  netgen [OPTIONS]\n\n"));
}

// The run ignores leftover words, but says so on one line; a word right after
// an option whose value is optional was most likely meant as that value.
TEST(Options, LeftoverWordsGiveOneWarning) {
  const std::string hintO =
      " (an option's optional value must be attached: -oPATH or --outfile=PATH)";
  // The hint depends on the word directly after the bare option: "-o net.xml" gets it, but a "-d"
  // or "--" in between removes it. Each option is named once, even if repeated: "-T 5 -o x.xml -o
  // y" lists three words but only two hints. The word after the token option may be the token
  // itself, so it is withheld from the message.
  const std::pair<Words, std::string> cases[] = {
      {{"-s", "5"}, ""},
      {{"-s5", "-o=net.xml"}, ""},
      {{"-s", "5", "-o", "net.xml"}, "warning: ignoring extra argument `net.xml'" + hintO},
      {{"--outfile", "net.xml", "-s5"}, "warning: ignoring extra argument `net.xml'" + hintO},
      {{"-ao", "net.xml"}, "warning: ignoring extra argument `net.xml'" + hintO},
      {{"-T", "5", "-o", "x.xml", "-o", "y"},
       "warning: ignoring extra arguments `5', `x.xml', `y' (an option's optional value must be "
       "attached: -TID or --tenant-id=ID; -oPATH or --outfile=PATH)"},
      // The word after the token option is not shown.
      {{"--token", "s3cret", "x"},
       "warning: ignoring extra arguments [the word after -t, withheld], `x' (an option's "
       "optional value must be attached: -tTOKEN or --token=TOKEN)"},
      // Words that follow no bare optional-value option get no hint.
      {{"word", "-d", "-", "---x"}, "warning: ignoring extra arguments `word', `-', `---x'"},
      {{"-o", "--", "net.xml"}, "warning: ignoring extra argument `net.xml'"},
      {{"-o", "-d", "net.xml"}, "warning: ignoring extra argument `net.xml'"},
      {{"--"}, ""},
  };
  for (const auto& [words, want] : cases) {
    SCOPED_TRACE(testing::PrintToString(words));
    // The string starts with old text to prove that a run without leftover words clears it.
    std::string warning = "stale";
    auto a = skarnwell::parseArgs(words, fakeEnv({}), "skarnwell", 80, &warning);
    ASSERT_TRUE(a) << a.error().text;
    EXPECT_EQ(warning, want);
  }
  // The help shows alone.
  std::string warning;
  // net.xml is left over before -h is reached, yet no warning may be given along with the help.
  auto help = skarnwell::parseArgs({"-o", "net.xml", "-h"}, fakeEnv({}), "skarnwell", 80, &warning);
  ASSERT_FALSE(help);
  EXPECT_TRUE(help.error().help);
  EXPECT_EQ(warning, "");
  // Every option with an optional value gives its own hint; a switch gives none.
  const std::string plain = "warning: ignoring extra argument `w'";
  // The closing parenthesis is missing on purpose, as each row below adds its own forms and closes
  // it.
  const std::string attach =
      "warning: ignoring extra argument `w' (an option's optional value must be attached: ";
  // The short form is the letter followed directly by the name of the value, so T and ID make
  // "-TID", and the long form joins the two with an equals sign.
  const std::pair<const char*, std::string> hints[] = {
      {"-v", plain},
      {"-V", plain},
      {"-d", plain},
      {"-a", plain},
      {"-p", plain},
      {"-D", plain},
      {"-t",
       "warning: ignoring extra argument [the word after -t, withheld] (an option's optional "
       "value must be attached: -tTOKEN or --token=TOKEN)"},
      {"-T", attach + "-TID or --tenant-id=ID)"},
      {"-l", attach + "-lURI or --libvirt-uri=URI)"},
      {"-o", attach + "-oPATH or --outfile=PATH)"},
  };
  for (const auto& [letter, want] : hints) {
    SCOPED_TRACE(letter);
    std::string warning;
    ASSERT_TRUE(skarnwell::parseArgs({letter, "w"}, fakeEnv({}), "skarnwell", 80, &warning));
    EXPECT_EQ(warning, want);
  }
}

TEST(Options, HugeAndInvalidUtf8ValuesPassThrough) {
  const std::string huge(1 << 20, 'x');
  // The first two bytes never occur in UTF-8, and the third opens a sequence that is not
  // completed.
  const std::string bad = "\xff\xfe\xc3";
  // The last word holds over a million unknown letters, but the parse stops at the first, so the
  // message names a single x.
  auto a = parse({"-n", huge, "-o=" + bad, "-t" + bad, "-b", bad + "\"", "-" + huge});
  ASSERT_FALSE(a);  // the last word is an unknown flag `x'
  EXPECT_EQ(a.error().text, "unknown flag `x'");
  // The same words without the last one must come through byte for byte. The value of -b ends with
  // a quote but does not begin with one, so it is not treated as a quoted string.
  a = parse({"-n", huge, "-o=" + bad, "-t" + bad, "-b", bad + "\""});
  ASSERT_TRUE(a) << a.error().text;
  EXPECT_EQ(a->LvName, huge);
  EXPECT_EQ(a->OutFile, bad);
  EXPECT_EQ(a->NbToken, bad);
  EXPECT_EQ(a->LvBridgeIface, bad + "\"");
  a = parse({"-s", huge});
  ASSERT_FALSE(a);
  // Only the beginning is compared, since the value itself is a million characters long.
  EXPECT_TRUE(a.error().text.starts_with("invalid argument for flag `-s, --site-id'"));
}

}  // namespace
