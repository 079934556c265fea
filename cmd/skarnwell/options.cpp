// Placeholder until the option table lands.
#include "options.h"

#include <cstdlib>

namespace skarnwell {

EnvLookup processEnv() {
  return [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
}

std::expected<Args, ParseStop> parseArgs(const std::vector<std::string>&, const EnvLookup&,
                                         std::string_view, unsigned) {
  return std::unexpected(ParseStop{false, "option parsing is not available in this build"});
}

unsigned terminalWidth() { return 80; }
Status validateArgs(const Args&) { return fail("validation is not available in this build"); }
bool isUri(std::string_view) { return false; }

}  // namespace skarnwell
