#include "version/types.h"

namespace version {

VersionResult VersionFrom(const Settings& settings, const std::string& toolchainVersion) {
  VersionResult r;
  r.info.raw = settings;
  r.info.ToolchainVersion = toolchainVersion;
  r.info.short_ = "(unbuilt)";
  return r;
}

VersionResult Version() { return VersionFrom({}, __VERSION__); }

std::string BuildInfo::Detail() const { return short_ + "\n\n" + Meta(); }
std::string BuildInfo::Meta() const { return "Build User: " + BuildUser + "\n"; }

}  // namespace version
