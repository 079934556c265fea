// The URL text: the "uri" rule and the functions that build and read request
// URLs, on any bytes. The input is a URL, then optionally a newline and the
// text of query parameters (one "key value" pair a line).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "netbox/secrets.h"
#include "netbox/url.h"
#include "version/chars.h"

namespace {

using skarnwell::QueryParams;

QueryParams paramsOf(std::string_view text) {
  QueryParams params;
  while (!text.empty()) {
    const size_t nl = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, nl);
    const size_t sp = std::min(line.find(' '), line.size());
    params.emplace_back(line.substr(0, sp), line.substr(std::min(sp + 1, line.size())));
    text.remove_prefix(std::min(nl + 1, text.size()));
  }
  return params;
}

bool httpScheme(std::string_view url) {
  const std::string scheme = version::ToLower(skarnwell::urlScheme(url));
  return scheme == "http" || scheme == "https";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace skarnwell;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t nl = std::min(in.find('\n'), in.size());
  const std::string_view url = in.substr(0, nl);
  const std::string query = encodeQuery(paramsOf(in.substr(std::min(nl + 1, in.size()))));
  (void)isUri(in);
  (void)isUri(url);
  // A scheme is a prefix of the URL, followed by ":".
  const std::string_view scheme = urlScheme(url);
  if (!scheme.empty() && url.substr(0, scheme.size() + 1) != std::string(scheme) + ":") {
    std::abort();
  }
  const std::string root = normaliseApiRoot(url);
  if (normaliseApiRoot(root) != root) std::abort();
  // Adding the query once more adds nothing.
  const std::string full = requestUrl("https://nb.example/api", url, query);
  if (appendQuery(full, query) != full) std::abort();
  // The key of a request's key is its own key: only http and https are sent
  // (libcurl writes other schemes' URLs in its own ways), and a host written
  // with escapes ("%32") takes libcurl two readings to come to its address
  // ("2", then "0.0.0.2").
  const std::string key = requestKey(requestKey(full));
  if (httpScheme(key) && requestKey(key) != key) std::abort();
  const std::string host = urlHost(url);
  (void)isAddressHost(host);
  if (tokenRisk(url, url) != (host.empty() ? TokenRisk::OtherHost : TokenRisk::None)) std::abort();
  (void)maskSecrets(in, url.substr(0, 8));
  return 0;
}
