// Constants of the build information: setting keys, fixed texts, toolchain.
#pragma once

#include <string_view>

namespace version {

// Keys of the build settings table.
inline constexpr char kKeyRepoURI[] = "repoUri";
inline constexpr char kKeySourceControl[] = "sourceControl";
inline constexpr char kKeyTag[] = "tag";
inline constexpr char kKeyHash[] = "hash";
inline constexpr char kKeyShortHash[] = "shortHash";
inline constexpr char kKeyPostTagCommits[] = "postTagCommits";
inline constexpr char kKeyDirty[] = "dirty";
inline constexpr char kKeyTime[] = "time";
inline constexpr char kKeyUser[] = "user";
inline constexpr char kKeySudoUser[] = "sudoUser";
inline constexpr char kKeyHost[] = "host";

// The repository URI is not supplied by the build.
inline constexpr std::string_view kUnknownRepoURI = "(unknown)";

// Isolates the patch digits of the third dotted part of a version.
inline constexpr char kPatchPattern[] = "^([0-9]+)(?:[-+](.*)?)?$";

#define SKARNWELL_STR_(x) #x
#define SKARNWELL_STR(x) SKARNWELL_STR_(x)
// The compiler that builds this translation unit, by name and version.
#if defined(__clang__)
inline constexpr std::string_view kToolchainName = "clang++";
inline constexpr std::string_view kToolchainVersion = SKARNWELL_STR(
    __clang_major__) "." SKARNWELL_STR(__clang_minor__) "." SKARNWELL_STR(__clang_patchlevel__);
#elif defined(__GNUC__)
inline constexpr std::string_view kToolchainName = "g++";
inline constexpr std::string_view kToolchainVersion = SKARNWELL_STR(__GNUC__) "." SKARNWELL_STR(
    __GNUC_MINOR__) "." SKARNWELL_STR(__GNUC_PATCHLEVEL__);
#else
inline constexpr std::string_view kToolchainName = "c++";
inline constexpr std::string_view kToolchainVersion = "(unknown)";
#endif
#undef SKARNWELL_STR
#undef SKARNWELL_STR_

}  // namespace version
