/*
 * Validates a version text from left to right and returns its canonical form. Canonical consumes
 * the three numbers with takeNumber, then splits what remains at the first "+" and has validIdents
 * check the pre-release and the build metadata.
 */
#include "version/semver.h"

#include "version/chars.h"

namespace version::semver {
namespace {

bool isIdentChar(char c) {
  return IsDigit(c) || IsAlpha(c) || c == '-';
}

// Takes a number without leading zero from the front of s.
bool takeNumber(std::string_view& s) {
  size_t n = 0;
  while (n < s.size() && IsDigit(s[n])) ++n;
  // "0" passes and "01" does not; s is left unchanged on failure.
  if (n == 0 || (n > 1 && s[0] == '0')) return false;
  s.remove_prefix(n);
  return true;
}

// Checks one or more dot-separated, non-empty identifiers. Pre-release
// identifiers made of digits only may not have a leading zero.
bool validIdents(std::string_view s, bool numericNoLeadingZero) {
  while (true) {
    const size_t dot = s.find('.');
    const std::string_view id = s.substr(0, dot);
    // Also catches a trailing dot, which leaves an empty rest for the next round.
    if (id.empty()) return false;
    bool allDigits = true;
    for (char c : id) {
      if (!isIdentChar(c)) return false;
      allDigits = allDigits && IsDigit(c);
    }
    // "rc.01" fails as a pre-release, while "001" is fine as build metadata.
    if (numericNoLeadingZero && allDigits && id.size() > 1 && id[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    s.remove_prefix(dot + 1);
  }
}

}  // namespace

std::optional<std::string> Canonical(std::string_view text) {
  std::string_view rest = text;
  if (rest.empty() || rest.front() != 'v') return std::nullopt;
  rest.remove_prefix(1);
  if (!takeNumber(rest)) return std::nullopt;
  // A shorthand must end here: "v1" becomes "v1.0.0", but "v1-rc" is refused below.
  if (rest.empty()) return std::string(text) + ".0.0";
  if (rest.front() != '.') return std::nullopt;
  rest.remove_prefix(1);
  if (!takeNumber(rest)) return std::nullopt;
  if (rest.empty()) return std::string(text) + ".0";
  if (rest.front() != '.') return std::nullopt;
  rest.remove_prefix(1);
  if (!takeNumber(rest)) return std::nullopt;

  // The split at "+" comes first because build metadata may itself contain "-".
  const size_t plus = rest.find('+');
  std::string_view pre = rest.substr(0, plus);
  if (!pre.empty()) {
    if (pre.front() != '-' || !validIdents(pre.substr(1), true)) return std::nullopt;
  }
  if (plus != std::string_view::npos && !validIdents(rest.substr(plus + 1), false)) {
    return std::nullopt;
  }
  // Keeps everything up to the end of pre: for "v1.2.3-rc+5" that is 11 - 5 + 3 = 9 characters,
  // "v1.2.3-rc".
  return std::string(text.substr(0, text.size() - rest.size() + pre.size()));
}

}  // namespace version::semver
