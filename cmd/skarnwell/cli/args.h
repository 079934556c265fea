// The options record, filled once by the option parser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace skarnwell {

struct Args {
  bool Version = false;
  bool DetailVersion = false;
  bool DoDebug = false;
  std::string NbUri;
  std::optional<std::string> NbToken;
  // The file that holds the token: the token's other form (tokenfile.h).
  std::optional<std::string> TokenFile;
  bool NbActiveOnly = false;
  std::optional<uint64_t> SiteID;
  std::optional<int64_t> TenantID;
  bool PubCloudOnly = false;
  std::optional<std::string> LvUri;
  bool Diff = false;
  std::optional<std::string> LvName;
  std::string LvBridgeIface;
  std::optional<std::string> OutFile;
  // SKARNWELL_PAGE_SIZE as the environment gives it (not an option); checked
  // by validateArgs.
  std::optional<std::string> PageSize;
  // SKARNWELL_LV_TIMEOUT and SKARNWELL_LV_LOCK_WAIT as the environment gives
  // them (lvbounds.h); checked by validateArgs.
  std::optional<std::string> LvTimeout;
  std::optional<std::string> LockWait;
  // SKARNWELL_FAST as the environment gives it (not an option); checked by
  // validateArgs.
  std::optional<std::string> Fast;
};

}  // namespace skarnwell
