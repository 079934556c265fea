// The steps of a run: each checks that what it reads has been filled.
#include <gtest/gtest.h>

#include <optional>

#include "base/exitcodes.h"
#include "run_deliver.h"
#include "run_netbox.h"
#include "runstep.h"

namespace skarnwell {
namespace {

// A step whose row has not filled what it reads does not run: it fails with
// an internal error, its own status and its own text.
TEST(RunStep, AStepBeforeWhatItNeedsFailsWithAnInternalError) {
  Args args;
  args.SiteID = 7;
  const version::BuildInfo info;
  Logger log = Logger::setup(false, "Skarnwell");
  struct Case {
    const Step* step;
    bool withNetBox;
    int status;
    const char* doing;
    const char* error;
  } cases[] = {
      {&kFindSite, false, kExitNetBox, "fetching from NetBox",
       "internal error: no NetBox client before this step"},
      {&kListSites, false, kExitNetBox, "printing sites",
       "internal error: no NetBox client before this step"},
      {&kFetchVlans, true, kExitNetBox, "fetching VLANs",
       "internal error: no site before this step"},
      {&kListTenants, true, kExitNetBox, "printing tenants",
       "internal error: no site before this step"},
      {&kRenderDefinition, false, kExitRender, "generating/rendering XML",
       "internal error: no network definition before this step"},
      {&kImportDefinition, false, kExitLibvirt, "adding network to/modifying network in Libvirt",
       "internal error: no network definition before this step"},
      {&kPrintDefinition, false, kExitOutFile, "writing to standard output",
       "internal error: no rendered document before this step"},
      {&kWriteDefinition, false, kExitOutFile, "writing file",
       "internal error: no rendered document before this step"},
  };
  for (const auto& c : cases) {
    RunState state(args, info, log);
    if (c.withNetBox) state.netbox.emplace("https://127.0.0.1:9/", "", log, std::nullopt);
    auto done = runStep(*c.step, state);
    ASSERT_FALSE(done) << c.doing;
    EXPECT_EQ(done.error().status, c.status) << c.doing;
    EXPECT_EQ(done.error().doing, c.doing);
    EXPECT_EQ(done.error().err.text, c.error) << c.doing;
  }
}

}  // namespace
}  // namespace skarnwell
