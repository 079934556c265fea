// The build settings: texts written into the program when it is built.
// All but repoUri are defined by a source generated at build time
// (cmake/BuildInfo.cmake); a build outside a git checkout leaves the
// git-derived ones empty.
#pragma once

#include <string_view>

#include "version/consts.h"

namespace version::vars {

inline constexpr std::string_view repoUri = kUnknownRepoURI;
extern const std::string_view sourceControl;
extern const std::string_view version;
extern const std::string_view commitHash;
extern const std::string_view commitShort;
extern const std::string_view numCommitsAfterTag;
extern const std::string_view isDirty;
extern const std::string_view buildTime;
extern const std::string_view buildUser;
extern const std::string_view buildSudoUser;
extern const std::string_view buildHost;

}  // namespace version::vars
