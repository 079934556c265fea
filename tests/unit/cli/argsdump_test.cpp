// The options as the debug log shows them: every field in record order, the
// environment-only settings last, the token never, URL passwords masked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/argsdump.h"
#include "cli/options.h"
#include "fakeenv.h"

namespace skarnwell {
namespace {

// Feeds command words and a fake environment through parseArgs, then compares the whole dumpArgs
// text, so a missing, added or reordered field fails the test. The cases cover unset fields,
// nearly every option given at once, and values taken from the environment. Two further searches
// look for the secrets themselves, apart from the expected text.
Args parsed(const std::vector<std::string>& words, const FakeEnv& env) {
  auto args = parseArgs(words, fakeEnv(env), "skarnwell", 80);
  EXPECT_TRUE(args) << args.error().text;
  // A failed parse is reported above and then yields default Args, so the loop goes on to the
  // remaining cases.
  return args.value_or(Args{});
}

TEST(ArgsDump, ShowsEveryFieldInRecordOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> words;
    FakeEnv env;
    std::string dump;
  };
  // The expected texts keep "not given" apart from "given but empty": without -o OutFile is <nil>,
  // while "-o=" makes it "". Numbers show as parsed, so "0x10" becomes 16, and a bare -T becomes
  // -1 where -T7 gives 7. The environment-only settings stay raw text, so " 50" keeps its space
  // and "x" is shown although it is no number.
  const Case cases[] = {
      {"nothing but the NetBox URI",
       {"-u", "https://nb.example.org/"},
       {},
       "(main.Args) {\n"
       "  Version: false,\n"
       "  DetailVersion: false,\n"
       "  DoDebug: false,\n"
       "  NbUri: \"https://nb.example.org/\",\n"
       "  NbToken: <nil>,\n"
       "  TokenFile: <nil>,\n"
       "  NbActiveOnly: false,\n"
       "  SiteID: <nil>,\n"
       "  TenantID: <nil>,\n"
       "  PubCloudOnly: false,\n"
       "  LvUri: <nil>,\n"
       "  Diff: false,\n"
       "  LvName: <nil>,\n"
       "  LvBridgeIface: \"obr0\",\n"
       "  OutFile: <nil>,\n"
       "  PageSize: <nil>,\n"
       "  LvTimeout: <nil>,\n"
       "  LockWait: <nil>,\n"
       "  Fast: <nil>,\n"
       "}\n"},
      {"every field set, -T alone, the token file by its path",
       {"-vVdap", "-u", "http://user:pw@nb/", "-tS3CRET", "-k", "/run/credentials/x/nbtoken", "-s",
        "0x10", "-T", "-D", "-l=qemu+ssh://root:pw@hv/system", "-n", "a\"b\\c\td", "-b", "", "-o="},
       {{"SKARNWELL_PAGE_SIZE", " 50"},
        {"SKARNWELL_LV_TIMEOUT", "5"},
        {"SKARNWELL_LV_LOCK_WAIT", "x"},
        {"SKARNWELL_FAST", "yes"}},
       "(main.Args) {\n"
       "  Version: true,\n"
       "  DetailVersion: true,\n"
       "  DoDebug: true,\n"
       "  NbUri: \"http://user:***@nb/\",\n"
       "  NbToken: (present, withheld),\n"
       "  TokenFile: \"/run/credentials/x/nbtoken\",\n"
       "  NbActiveOnly: true,\n"
       "  SiteID: 16,\n"
       "  TenantID: -1,\n"
       "  PubCloudOnly: true,\n"
       "  LvUri: \"qemu+ssh://root:***@hv/system\",\n"
       "  Diff: true,\n"
       "  LvName: \"a\\\"b\\\\c\\td\",\n"
       "  LvBridgeIface: \"\",\n"
       "  OutFile: \"\",\n"
       "  PageSize: \" 50\",\n"
       "  LvTimeout: \"5\",\n"
       "  LockWait: \"x\",\n"
       "  Fast: \"yes\",\n"
       "}\n"},
      {"an empty token to be prompted for, a tenant id, the environment",
       {"-t", "-T7"},
       {{"SKARNWELL_NBURI", ""}, {"SKARNWELL_LVURI", ""}, {"SKARNWELL_OUTFILE", "~/n.xml"}},
       "(main.Args) {\n"
       "  Version: false,\n"
       "  DetailVersion: false,\n"
       "  DoDebug: false,\n"
       "  NbUri: \"\",\n"
       "  NbToken: (present, withheld),\n"
       "  TokenFile: <nil>,\n"
       "  NbActiveOnly: false,\n"
       "  SiteID: <nil>,\n"
       "  TenantID: 7,\n"
       "  PubCloudOnly: false,\n"
       "  LvUri: \"\",\n"
       "  Diff: false,\n"
       "  LvName: <nil>,\n"
       "  LvBridgeIface: \"obr0\",\n"
       "  OutFile: \"~/n.xml\",\n"
       "  PageSize: <nil>,\n"
       "  LvTimeout: <nil>,\n"
       "  LockWait: <nil>,\n"
       "  Fast: <nil>,\n"
       "}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dump = dumpArgs(parsed(c.words, c.env));
    EXPECT_EQ(dump, c.dump);
    // These hold whatever the table says: if an expected text were changed to include the token or
    // a URL password, the comparison would pass but these searches would still fail.
    EXPECT_EQ(dump.find("S3CRET"), std::string::npos);
    EXPECT_EQ(dump.find(":pw@"), std::string::npos);
  }
}

}  // namespace
}  // namespace skarnwell
