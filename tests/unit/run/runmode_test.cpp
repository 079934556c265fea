// The one job of a run, as the command line and the environment choose it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/options.h"
#include "fakeenv.h"
#include "runmode.h"

namespace skarnwell {
namespace {

TEST(RunMode, DecidedFromTheOptions) {
  using enum RunMode;
  struct Case {
    std::vector<std::string> words;
    FakeEnv env;
    RunMode mode;
  };
  const Case cases[] = {
      {{}, {}, SiteListing},
      {{"-a", "-T", "-o=x.xml", "-l"}, {}, SiteListing},  // no site: the sites, whatever else
      {{"-s", "5"}, {}, PrintDefinition},
      {{"-s", "5", "-T"}, {}, TenantListing},
      {{"-s5", "--tenant-id"}, {}, TenantListing},
      {{"-s5", "-T=-3"}, {}, TenantListing},
      {{"-s5"}, {{"SKARNWELL_TID", "-1"}}, TenantListing},
      {{"-s5", "-T", "-l", "-o=x.xml"}, {}, TenantListing},
      {{"-s5", "-T0"}, {}, PrintDefinition},
      {{"-s5", "-T7", "-o=x.xml"}, {}, WriteDefinition},
      {{"-s5", "-o=x.xml"}, {}, WriteDefinition},
      {{"-s5", "-o"}, {}, PrintDefinition},  // -o alone is not given at all
      {{"-s5"}, {{"SKARNWELL_OUTFILE", ""}}, WriteDefinition},
      {{"-s5", "-l"}, {}, ImportDefinition},
      {{"-s5", "-l=test:///default", "-o=x.xml"}, {}, ImportDefinition},
      {{"-s5"}, {{"SKARNWELL_LVURI", "qemu:///system"}}, ImportDefinition},
      {{"-s5", "-Dl"}, {}, PreviewImport},
      {{"-s5", "-l"}, {{"SKARNWELL_DIFF", "1"}}, PreviewImport},
      {{"-s5", "-D"}, {}, PrintDefinition},  // validation refuses it: no libvirt URI
      {{"-v", "-s5", "-T"}, {}, Version},
      {{"-V", "-v"}, {}, Version},
      {{"-V", "-s5", "-l"}, {}, DetailVersion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    auto args = parseArgs(c.words, fakeEnv(c.env), "skarnwell", 80);
    ASSERT_TRUE(args) << args.error().text;
    EXPECT_EQ(decideMode(*args), c.mode);
  }
}

}  // namespace
}  // namespace skarnwell
