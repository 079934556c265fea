#include "netbox/url.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "version/chars.h"

namespace skarnwell {
namespace {

using version::IsAlnum;
using version::IsAlpha;
using version::IsDigit;
using version::IsHexDigit;

bool isUnreserved(char c) {
  return IsAlnum(c) || std::string_view("-._~").find(c) != std::string_view::npos;
}
bool isSubDelim(char c) {
  return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}
// A blank or control byte, which no URI holds as it is.
bool isBlankOrControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= 0x20 || u == 0x7f;
}
bool isSchemeChar(char c) {
  return IsAlnum(c) || c == '+' || c == '-' || c == '.';
}

// The byte of the escape "%XX" at s[i]; none when s[i] is not "%" or two hex
// digits do not follow it.
std::optional<char> escapedByte(std::string_view s, size_t i) {
  if (s[i] != '%' || i + 2 >= s.size() || !IsHexDigit(s[i + 1]) || !IsHexDigit(s[i + 2])) {
    return std::nullopt;
  }
  return static_cast<char>(version::DigitValue(s[i + 1]) * 16 + version::DigitValue(s[i + 2]));
}

// Every "%" starts two hex digits: the "uri" rule refuses any other "%",
// where a query's decoding (formUnescape) keeps it as the server reads it.
bool escapesWellFormed(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    if (!escapedByte(s, i)) return false;
    i += 2;
  }
  return true;
}

// A form-encoded text as the server reads it: "+" is a space, %XX its byte;
// a "%" without two hex digits after it stays as it is.
std::string formUnescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out.push_back(' ');
    } else if (const auto byte = escapedByte(s, i)) {
      out.push_back(*byte);
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// One "key=value" of a query, decoded ("key" alone has an empty value).
std::pair<std::string, std::string> decodedPair(std::string_view pair) {
  const size_t eq = pair.find('=');
  if (eq == std::string_view::npos) return {formUnescape(pair), std::string()};
  return {formUnescape(pair.substr(0, eq)), formUnescape(pair.substr(eq + 1))};
}

// Calls f with each "key=value" of a query, empty ones left out.
template <class F>
void forEachPair(std::string_view query, F&& f) {
  while (!query.empty()) {
    const size_t amp = query.find('&');
    if (amp != 0) f(query.substr(0, amp));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
}

// The pairs of the encoded query that the URL's query does not carry yet,
// compared by decoded key and value, in their order.
std::string missingPairs(std::string_view urlQuery, std::string_view encodedQuery) {
  std::vector<std::pair<std::string, std::string>> present;
  forEachPair(urlQuery, [&](std::string_view p) { present.push_back(decodedPair(p)); });
  std::string out;
  forEachPair(encodedQuery, [&](std::string_view p) {
    if (std::find(present.begin(), present.end(), decodedPair(p)) != present.end()) return;
    if (!out.empty()) out.push_back('&');
    out += p;
  });
  return out;
}

// A part of a URL of any scheme as libcurl reads it; none when libcurl does
// not take the URL or it has no such part. The host, the path and the URL as
// a whole are so the ones that the request goes to.
std::optional<std::string> curlPart(const std::string& url, CURLUPart part) {
  CURLU* u = curl_url();
  if (u == nullptr) return std::nullopt;
  std::optional<std::string> out;
  char* text = nullptr;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl_url_get(u, part, &text, 0) == CURLUE_OK && text != nullptr) {
    out = text;
  }
  curl_free(text);
  curl_url_cleanup(u);
  return out;
}

// The "uri" rule's own check of an authority, on the shared character
// classes: the host by its syntax alone. The request side reads the host with
// libcurl instead (curlPart), which is the parser that then connects to it.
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
  if (const auto userinfo = userinfoOf(a)) {
    if (!validUserinfo(*userinfo)) return false;
    a.remove_prefix(userinfo->size() + 1);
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

std::string_view urlScheme(std::string_view url) {
  if (url.empty() || !IsAlpha(url[0])) return {};
  for (size_t i = 1; i < url.size(); ++i) {
    if (url[i] == ':') return url.substr(0, i);
    if (!isSchemeChar(url[i])) return {};
  }
  return {};
}

size_t authorityEnd(std::string_view s, size_t at, bool inText) {
  const std::string_view ends = inText ? "/?#\\\"'<>`" : "/?#";
  for (; at < s.size(); ++at) {
    if (ends.find(s[at]) != std::string_view::npos || (inText && isBlankOrControl(s[at]))) break;
  }
  return at;
}

std::optional<std::string_view> userinfoOf(std::string_view authority) {
  const size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  return authority.substr(0, at);
}

std::string normaliseApiRoot(std::string_view uri) {
  while (!uri.empty() && uri.back() == '/') uri.remove_suffix(1);
  std::string out(uri);
  if (out.size() < 4 || !out.ends_with("/api")) out += "/api";
  out += "/";
  return out;
}

std::string formEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    if (isUnreserved(c)) {
      out.push_back(c);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      fmt::format_to(std::back_inserter(out), "%{:02X}", static_cast<unsigned char>(c));
    }
  }
  return out;
}

std::string encodeQuery(const QueryParams& params) {
  std::vector<const std::pair<std::string, std::string>*> sorted;
  sorted.reserve(params.size());
  for (const auto& p : params) sorted.push_back(&p);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto* a, const auto* b) { return a->first < b->first; });
  std::string out;
  for (const auto* p : sorted) {
    if (!out.empty()) out.push_back('&');
    out += formEscape(p->first);
    out.push_back('=');
    out += formEscape(p->second);
  }
  return out;
}

std::string requestUrl(std::string_view base, std::string_view pathOrUrl,
                       std::string_view encodedQuery) {
  std::string url;
  if (!urlScheme(pathOrUrl).empty()) {
    url = pathOrUrl;
  } else {
    url = base;
    if (!pathOrUrl.starts_with('/')) url.push_back('/');
    url += pathOrUrl;
  }
  return appendQuery(std::move(url), encodedQuery);
}

std::string appendQuery(std::string url, std::string_view encodedQuery) {
  if (encodedQuery.empty()) return url;
  std::string fragment;
  if (auto hash = url.find('#'); hash != std::string::npos) {
    fragment = url.substr(hash);
    url.resize(hash);
  }
  const auto qm = url.find('?');
  const bool blank =
      qm == std::string::npos || version::IsBlank(std::string_view(url).substr(qm + 1));
  const std::string missing =
      blank ? std::string(encodedQuery)
            : missingPairs(std::string_view(url).substr(qm + 1), encodedQuery);
  if (missing.empty()) return url + fragment;
  if (qm == std::string::npos) {
    url.push_back('?');
  } else if (blank) {
    url.resize(qm + 1);
  } else {
    url.push_back('&');
  }
  url += missing;
  return url + fragment;
}

std::string urlHost(std::string_view url) {
  const auto host = curlPart(std::string(url), CURLUPART_HOST);
  return host ? version::ToLower(std::string_view(*host)) : std::string();
}

bool isAddressHost(std::string_view host) {
  if (host.find_first_of(":[") != std::string_view::npos) return true;  // IPv6
  if (host.ends_with('.')) host.remove_suffix(1);
  std::string_view label = host.substr(host.rfind('.') + 1);
  if (label.starts_with("0x") || label.starts_with("0X")) {
    label.remove_prefix(2);
    return std::all_of(label.begin(), label.end(), IsHexDigit);
  }
  return !label.empty() && std::all_of(label.begin(), label.end(), IsDigit);
}

std::string requestKey(std::string_view url) {
  std::string key(url.substr(0, url.find('#')));
  if (auto sent = curlPart(key, CURLUPART_URL)) key = std::move(*sent);
  return key;
}

bool isUri(std::string_view value) {
  const std::string_view v = value.substr(0, value.find('#'));
  if (v.empty()) return false;
  if (std::any_of(v.begin(), v.end(), isBlankOrControl) || !escapesWellFormed(v)) return false;
  if (v[0] == '/') return true;
  const std::string_view scheme = urlScheme(v);
  if (scheme.empty()) return false;
  std::string_view rest = v.substr(scheme.size() + 1);
  if (!rest.starts_with("//")) return true;
  rest.remove_prefix(2);
  // The fragment is cut off already: the authority runs to "/" or "?".
  return validAuthority(rest.substr(0, authorityEnd(rest, 0)));
}

}  // namespace skarnwell
