#include "runmode.h"

namespace skarnwell {

RunMode decideMode(const Args& args) {
  if (args.Version) return RunMode::Version;
  if (args.DetailVersion) return RunMode::DetailVersion;
  if (!args.SiteID) return RunMode::SiteListing;
  // -T given alone stores its bare value, -1; any negative id asks the same.
  if (args.TenantID && *args.TenantID < 0) return RunMode::TenantListing;
  if (args.LvUri) return args.Diff ? RunMode::PreviewImport : RunMode::ImportDefinition;
  if (args.OutFile) return RunMode::WriteDefinition;
  return RunMode::PrintDefinition;
}

}  // namespace skarnwell
