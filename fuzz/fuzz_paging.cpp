// The paging loop of the list queries, with the server's answers (and so its
// "next" links) from the fuzzer. The first byte picks the NetBox URI and the
// query; the rest is a series of answers separated by "\n--\n", each a status
// byte and a body; once they run out, the last one comes again. Besides
// crashes, the source traps on a request the loop must never make: to
// another host, from https down to plain http, or one made before (the same
// URL as sent, whatever its fragment or "./" segments).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "netbox/nbclient.h"
#include "netbox/nbhttp.h"
#include "netbox/secrets.h"
#include "netbox/url.h"
#include "term/log.h"

namespace {

using namespace skarnwell;

class FuzzedPages final : public PageSource {
 public:
  FuzzedPages(std::string base, std::vector<std::string_view> answers)
      : base_(std::move(base)), answers_(std::move(answers)) {}

  Result<HttpAnswer> get(std::string_view link, const QueryParams& params) override {
    const std::string url = requestUrl(base_, link, encodeQuery(params));
    if (tokenRisk(base_, url) != TokenRisk::None) __builtin_trap();
    if (!asked_.insert(requestKey(url)).second) __builtin_trap();
    std::string_view raw = answers_[std::min(next_++, answers_.size() - 1)];
    if (raw.empty()) return std::unexpected(Error{"no answer"});
    HttpAnswer a;
    static constexpr long kStatus[] = {200, 200, 200, 204, 404, 500};
    a.status = kStatus[static_cast<unsigned char>(raw[0]) % std::size(kStatus)];
    a.statusLine = std::to_string(a.status);
    a.contentType = static_cast<unsigned char>(raw[0]) & 0x80 ? "text/html" : "application/json";
    a.body.assign(raw.substr(1));
    return a;
  }
  const std::string& baseUrl() const override { return base_; }

 private:
  std::string base_;
  std::vector<std::string_view> answers_;
  size_t next_ = 0;
  std::set<std::string> asked_;
};

std::vector<std::string_view> split(std::string_view s) {
  std::vector<std::string_view> out;
  for (;;) {
    auto at = s.find("\n--\n");
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 4);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kBases[] = {"https://nb.example/api", "http://nb.example/api",
                                       "https://10.0.0.1:8443/netbox/api", "http://[::1]/api"};
  static auto log = Logger::setup(false, "F");
  const unsigned pick = data[0];
  const std::string base = kBases[pick % std::size(kBases)];
  NbClient nb(
      base, "fuzz-token", log, std::nullopt,
      std::make_unique<FuzzedPages>(
          base, split(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1))));
  nb.readFast(pick & 0x20);  // the pages after the first then come through getEach
  switch ((pick / std::size(kBases)) % 3) {
    case 0:
      (void)nb.getSites(pick & 0x40);
      break;
    case 1:
      (void)nb.getTenants();
      break;
    default:
      (void)nb.getVlans(12, pick & 0x40, pick & 0x80);
      break;
  }
  return 0;
}
