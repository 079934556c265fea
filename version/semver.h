// Semantic versions with a leading "v" (2.0.0 rules) and the shorthands
// "vMAJOR" and "vMAJOR.MINOR".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace version::semver {

// The canonical form of a valid version: build metadata dropped, shorthands
// completed with ".0". nullopt when the text is no valid version.
std::optional<std::string> Canonical(std::string_view text);

inline bool IsValid(std::string_view text) {
  return Canonical(text).has_value();
}

}  // namespace version::semver
