// The "uri" rule: what an HTTP request target may be, an absolute URI or an
// absolute path, with the fragment cut off first.
#include "netbox/url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "version/chars.h"

namespace skarnwell {
namespace {

using version::IsAlpha;
using version::IsDigit;
using version::IsHexDigit;

bool isUnreserved(char c) {
  return IsAlpha(c) || IsDigit(c) || std::string_view("-._~").find(c) != std::string_view::npos;
}
bool isSubDelim(char c) {
  return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

// Every "%" starts two hex digits.
bool escapesWellFormed(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    if (i + 2 >= s.size() || !IsHexDigit(s[i + 1]) || !IsHexDigit(s[i + 2])) return false;
    i += 2;
  }
  return true;
}

bool validScheme(std::string_view s) {
  if (s.empty() || !IsAlpha(s[0])) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return IsAlpha(c) || IsDigit(c) || c == '+' || c == '-' || c == '.';
  });
}

bool validUserinfo(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '%';
  });
}

// A registered name or IPv4 address; UTF-8 names are let through as they are.
bool validRegName(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return isUnreserved(c) || isSubDelim(c) || c == '%' || static_cast<unsigned char>(c) >= 0x80;
  });
}

// The inside of "[...]": an IPv6 address, optionally with a "%25" zone.
bool validIpLiteral(std::string_view s) {
  std::string_view zone;
  if (auto z = s.find("%25"); z != std::string_view::npos) {
    zone = s.substr(z + 3);
    s = s.substr(0, z);
    if (zone.empty() ||
        !std::all_of(zone.begin(), zone.end(), [](char c) { return isUnreserved(c) || c == '%'; }))
      return false;
  }
  in6_addr addr{};
  const std::string text(s);
  return ::inet_pton(AF_INET6, text.c_str(), &addr) == 1;
}

bool validAuthority(std::string_view a) {
  if (auto at = a.rfind('@'); at != std::string_view::npos) {
    if (!validUserinfo(a.substr(0, at))) return false;
    a.remove_prefix(at + 1);
  }
  std::string_view port;
  if (a.starts_with('[')) {
    const auto close = a.find(']');
    if (close == std::string_view::npos || !validIpLiteral(a.substr(1, close - 1))) return false;
    a.remove_prefix(close + 1);
    if (!a.empty() && a[0] != ':') return false;
    port = a.empty() ? a : a.substr(1);
  } else {
    const auto colon = a.find(':');
    if (colon != std::string_view::npos) port = a.substr(colon + 1);
    if (!validRegName(a.substr(0, colon))) return false;
  }
  return std::all_of(port.begin(), port.end(), IsDigit);
}

}  // namespace

bool isUri(std::string_view value) {
  const std::string_view v = value.substr(0, value.find('#'));
  if (v.empty()) return false;
  if (std::any_of(v.begin(), v.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F;
      }))
    return false;
  if (!escapesWellFormed(v)) return false;
  if (v[0] == '/') return true;
  const auto colon = v.find(':');
  if (colon == std::string_view::npos || !validScheme(v.substr(0, colon))) return false;
  std::string_view rest = v.substr(colon + 1);
  if (!rest.starts_with("//")) return true;
  rest.remove_prefix(2);
  return validAuthority(rest.substr(0, rest.find_first_of("/?")));
}

}  // namespace skarnwell
