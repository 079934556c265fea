// The version of the Debian package of a build.
#pragma once

#include <string>

#include "version/types.h"

namespace skarnwell {

// The build's tag without its leading "v" ("-" becoming "~", so that a
// pre-release sorts before its release), followed by "+git", the number of
// commits since the tag, "." and the commit id when the build is past the
// tag. An untagged build, or one whose tag makes no Debian version, gives
// 0.0.0 followed by "+git" and the commit id.
std::string packageVersion(const version::BuildInfo& info);

}  // namespace skarnwell
