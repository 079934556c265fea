// The one job of a run, decided once from the options.
#pragma once

#include "cli/args.h"

namespace skarnwell {

// What a run does. Each mode has its row of steps in the run flow
// (runflow.cpp) and its entry in the manual page's MODES section
// (manpage.cpp).
enum class RunMode {
  Version,           // the short version
  DetailVersion,     // the detailed build information
  SiteListing,       // the sites, when no site id is given
  TenantListing,     // the tenants of the site, for -T given alone
  PrintDefinition,   // the site's network definition on standard output
  WriteDefinition,   // the definition written to the out-file
  ImportDefinition,  // the definition imported into libvirt
  PreviewImport,     // what the import would change (--diff), changing nothing
};

// The mode the options ask for. The version wins over everything, the site
// listing over the tenant listing, libvirt over the out-file. Neither the
// token prompt nor the resolution of an empty libvirt URI changes a field it
// looks at, and validation refuses the one combination it passes over
// (--diff without a libvirt URI).
RunMode decideMode(const Args& args);

}  // namespace skarnwell
