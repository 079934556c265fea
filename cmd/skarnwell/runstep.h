// A step of a run and what the steps share. The run flow (runflow.cpp) runs
// the steps of the run's mode in order, each once through runStep(), and ends
// the run at the first that fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/args.h"
#include "failure.h"
#include "lvtypes/net.h"
#include "netbox/nbclient.h"
#include "netbox/types_nb.h"
#include "term/log.h"
#include "version/types.h"

namespace skarnwell {

// The options and the log, and what one step hands on to the steps after it.
struct RunState {
  RunState(Args& a, const version::BuildInfo& i, Logger& l) : args(a), info(i), log(l) {}

  Args& args;
  const version::BuildInfo& info;
  Logger& log;
  std::optional<NbClient> netbox;  // from openNetBox until the VLANs are in
  // From findSite and findTenant: the site's id, its and the tenant's display
  // names (the latter empty without a tenant) and the tenant's id.
  std::optional<uint64_t> siteId;
  std::string siteName;
  std::optional<uint64_t> tenantId;
  std::string tenantName;
  std::vector<NbVlan> vlans;                     // the site's, or the tenant's alone
  std::optional<lvtypes::CloudNetwork> network;  // the definition, built
  std::string document;                          // and rendered (never empty)
};

// What a step reads that an earlier step of its row fills: the NetBox client
// (openNetBox), the site (findSite), the network (buildDefinition), the
// rendered document (renderDefinition). Flags, or-ed together.
enum StepNeeds : unsigned {
  kNeedsNothing = 0,
  kNeedsNetBox = 1U << 0,
  kNeedsSite = 1U << 1,
  kNeedsNetwork = 1U << 2,
  kNeedsDocument = 1U << 3,
};

// What a step does to the state, and the exit status and "main: Received
// error when ..." text of the failure that running out of memory in it, or a
// row that has not filled what it needs, ends the run with; its other
// failures carry their own.
struct Step {
  int status;
  std::string_view doing;
  StepResult<void> (*run)(RunState&);
  unsigned needs = kNeedsNothing;
};

// Runs one step under guarded(). A step whose needs the steps before it have
// not filled (a row out of order) does not run: it fails with an internal
// error instead of reading what is not there.
StepResult<void> runStep(const Step& step, RunState& state);

}  // namespace skarnwell
