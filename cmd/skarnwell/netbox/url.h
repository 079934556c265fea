// URLs as the NetBox client writes and reads them: the API root, the query
// text, the URL a request goes to and its parts, and the "uri" rule of the
// option checks. One scheme rule, one percent-decoding and one set of URI
// character classes serve them all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skarnwell {

// Filter parameters of a request, in any order; encoding sorts them by key.
using QueryParams = std::vector<std::pair<std::string, std::string>>;

// The scheme of a URL ("https" of "https://x"): a letter, then letters,
// digits, "+", "-" or ".", up to the first ":". Empty when it has none.
std::string_view urlScheme(std::string_view url);

// Where the authority of a URL ends that begins at `at` of s: at the first
// "/", "?" or "#", or at the end. A URL written in a line of text (inText)
// ends there too, and also at a blank or control byte, a backslash, a quote,
// "<", ">" or "`", which set it off from the words around it.
size_t authorityEnd(std::string_view s, size_t at, bool inText = false);

// The userinfo of an authority ("user:password" of "user:password@host"), up
// to its last "@"; none when it has no "@".
std::optional<std::string_view> userinfoOf(std::string_view authority);

// The API root an NbClient is made with: all trailing slashes
// removed, "/api" added unless already there, then one "/".
std::string normaliseApiRoot(std::string_view uri);

// application/x-www-form-urlencoded: unreserved bytes as they are, space as
// "+", everything else as %XX.
std::string formEscape(std::string_view s);

// key=value pairs sorted by key (stable for equal keys), joined by "&".
std::string encodeQuery(const QueryParams& params);

// The URL a request goes to: an absolute URL as it is, a relative path after
// the base URL, with the encoded query added as appendQuery adds it.
std::string requestUrl(std::string_view base, std::string_view pathOrUrl,
                       std::string_view encodedQuery);

// The URL with the encoded query added: the pairs that the URL's query does
// not already carry (same key and value, compared decoded) after "&" to a
// non-blank query, else the whole encoded query as its query; a fragment
// stays at the end. A server's "next" link that keeps the filters of its
// request is so used as it is, and does not grow from page to page.
std::string appendQuery(std::string url, std::string_view encodedQuery);

// The host name of an absolute URL, lower case, without port; empty if none.
std::string urlHost(std::string_view url);

// Whether a host is an IP address, or a name that URL parsers may take for
// one (its last label a number): such a host has no subdomains.
bool isAddressHost(std::string_view host);

// A URL as its request goes out, for telling requests apart: the fragment
// dropped and "." and ".." path segments resolved, as libcurl sends it.
std::string requestKey(std::string_view url);

// Whether a value passes the "uri" rule: an absolute URI or an absolute
// path, as an HTTP request target may be, with any fragment cut off first.
bool isUri(std::string_view value);

}  // namespace skarnwell
