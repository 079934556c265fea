#include "netbox/secrets.h"

#include <fmt/format.h>

#include "base/trimspace.h"
#include "netbox/url.h"
#include "version/chars.h"

namespace skarnwell {
namespace {

// Where the authority of one URL begins as libcurl reads it: after its
// scheme's ":" and any "/" or "\\" that follow (libcurl takes "http:/u:pw@h"
// and "http:u:pw@h" for "http://u:pw@h"), else after its first "://"; npos
// without either.
size_t authorityStart(std::string_view url) {
  if (const std::string_view scheme = urlScheme(url); !scheme.empty()) {
    size_t at = scheme.size() + 1;
    while (at < url.size() && (url[at] == '/' || url[at] == '\\')) ++at;
    return at;
  }
  const size_t sep = url.find("://");
  return sep == std::string_view::npos ? sep : sep + 3;
}

}  // namespace

std::string authorizationHeader(std::string_view token) {
  std::string_view rest = token;
  while (!rest.empty() && version::IsSpace(rest.front())) rest.remove_prefix(1);
  // NetBox 4.5 and later issue v2 tokens, "nbt_<key>.<token>", sent as
  // bearer tokens; a v1 token (40 hex digits) never begins so.
  std::string_view scheme = rest.starts_with("nbt_") ? "Bearer" : "Token";
  return fmt::format("Authorization: {} {}", scheme, token);
}

bool authMayFollow(std::string_view fromHost, std::string_view toHost) {
  if (toHost.empty() || fromHost.empty()) return false;
  if (toHost == fromHost) return true;
  if (isAddressHost(fromHost)) return false;
  // An IPv6 address is never a subdomain of anything.
  if (toHost.find_first_of(":%[") != std::string_view::npos) return false;
  return toHost.size() > fromHost.size() && toHost.ends_with(fromHost) &&
         toHost[toHost.size() - fromHost.size() - 1] == '.';
}

TokenRisk tokenRisk(std::string_view fromUrl, std::string_view toUrl) {
  if (!authMayFollow(urlHost(fromUrl), urlHost(toUrl))) return TokenRisk::OtherHost;
  if (version::ToLower(urlScheme(fromUrl)) == "https" &&
      version::ToLower(urlScheme(toUrl)) != "https") {
    return TokenRisk::PlainHttp;
  }
  return TokenRisk::None;
}

std::string maskSecrets(std::string_view text, std::string_view token) {
  std::string out(text);
  token = trimSpace(token);
  if (!token.empty()) {
    for (size_t at = out.find(token); at != std::string::npos; at = out.find(token, at + 3)) {
      out.replace(at, token.size(), "***");
    }
  }
  for (size_t sep = out.find("://"); sep != std::string::npos; sep = out.find("://", sep + 3)) {
    const size_t start = sep + 3;
    const size_t end = authorityEnd(out, start, /*inText=*/true);
    const auto userinfo = userinfoOf(std::string_view(out).substr(start, end - start));
    const size_t colon = userinfo ? userinfo->find(':') : std::string_view::npos;
    if (colon == std::string_view::npos) continue;
    out.replace(start + colon + 1, userinfo->size() - colon - 1, "***");
  }
  return out;
}

std::string maskUrlValue(std::string_view value, std::string_view token) {
  std::string out(value);
  if (const size_t start = authorityStart(out); start != std::string::npos) {
    const std::string_view authority =
        std::string_view(out).substr(start, authorityEnd(out, start, /*inText=*/false) - start);
    // One URL: its userinfo by the grammar (blanks do not end a value), else
    // up to the last "@" of the value.
    const auto userinfo = userinfoOf(authority);
    const size_t at = userinfo ? start + userinfo->size() : out.rfind('@');
    const size_t colon = out.find(':', start);
    if (at != std::string::npos && at > start && colon < at) {
      out.replace(colon + 1, at - colon - 1, "***");
    }
  }
  return maskSecrets(out, token);
}

}  // namespace skarnwell
