// A step of a run and what the steps share. The run flow (runflow.cpp) runs
// the steps of the run's mode in order, each once under guarded(), and ends
// the run at the first that fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "args.h"
#include "failure.h"
#include "log.h"
#include "lvtypes/net.h"
#include "nbclient.h"
#include "types_nb.h"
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
  uint64_t siteId = 0;
  std::string siteName;
  std::optional<uint64_t> tenantId;
  std::string tenantName;
  std::vector<NbVlan> vlans;                     // the site's, or the tenant's alone
  std::optional<lvtypes::CloudNetwork> network;  // the definition, built
  std::string document;                          // and rendered
};

// What a step does to the state, and the exit status and "main: Received
// error when ..." text of the failure that running out of memory in it ends
// the run with; its other failures carry their own.
struct Step {
  int status;
  std::string_view doing;
  StepResult<void> (*run)(RunState&);
};

}  // namespace skarnwell
