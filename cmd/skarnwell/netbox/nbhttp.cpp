#include "netbox/nbhttp.h"

// The handles as the forward-declared types of the header, not void.
#define CURL_STRICTER
#include <curl/curl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>

#include "base/quote.h"
#include "base/textsafe.h"
#include "base/trimspace.h"
#include "netbox/secrets.h"
#include "version/chars.h"

namespace skarnwell {
namespace {

constexpr int kMaxRedirects = 10;

std::string_view reasonPhrase(long code) {
  switch (code) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "";
  }
}

bool isFollowedRedirect(long code) {
  return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// Makes room for `need` bytes of body. The string grows as it would by itself
// (doubling), except that a step past `ceiling` gets a buffer of exactly that
// size: memory never grows beyond it.
void roomFor(std::string& body, size_t need, size_t ceiling) {
  if (need <= body.capacity() || body.capacity() * 2 <= ceiling) return;
  std::string bigger;
  bigger.reserve(std::max(need, ceiling));
  bigger.append(body);
  body.swap(bigger);
}

using Clock = std::chrono::steady_clock;

// Why a callback ended a transfer.
enum class Stop { None, TooLarge, WireTooLarge, Encoding, OutOfMemory, Silent, Late };

// Whether two ASCII texts are the same but for case; allocates nothing.
bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return version::ToLower(x) == version::ToLower(y);
         });
}

// Whether a Content-Encoding header line names zstd among its codings.
bool namesZstd(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos || !sameText(line.substr(0, colon), "content-encoding")) {
    return false;
  }
  std::string_view rest = line.substr(colon + 1);
  while (!rest.empty()) {
    const size_t comma = std::min(rest.find(','), rest.size());
    const std::string_view coding = trimSpace(rest.substr(0, comma));
    rest.remove_prefix(std::min(comma + 1, rest.size()));
    if (sameText(coding, "zstd")) return true;
  }
  return false;
}

// The header that names a NetBox's REST API version ("4.7"), and the most of
// its value kept.
constexpr std::string_view kApiVersion = "api-version:";
constexpr size_t kMaxApiVersion = 32;

// Collects one answer while libcurl receives it. Nothing thrown here may
// cross libcurl's frames: a failure is noted and fails the transfer.
struct Receiver {
  CURL* easy = nullptr;  // the handle it receives for
  const HttpLimits* limits = nullptr;
  Clock::time_point deadline;
  std::string body;
  std::string reason;  // from the last status line; HTTP/2 has none
  Stop stop = Stop::None;
  curl_off_t received = 0;  // body bytes on the wire so far
  size_t headerBytes = 0;
  bool headersDone = false;  // the blank line after the last header came
  Clock::time_point lastByte = Clock::now();
  std::string apiVersion;  // the last answer's API-Version header, cut
  bool done = false;       // libcurl ended the transfer, with rc
  CURLcode rc = CURLE_OK;

  static size_t onBody(char* data, size_t size, size_t n, void* self) noexcept {
    auto& r = *static_cast<Receiver*>(self);
    const size_t len = size * n;
    if (len > r.limits->answerBytes - r.body.size()) {
      r.stop = Stop::TooLarge;
      return 0;
    }
    try {
      roomFor(r.body, r.body.size() + len, r.limits->answerBytes + HttpAnswer::kBodySlack);
      r.body.append(data, len);
    } catch (...) {
      r.stop = Stop::OutOfMemory;
      return 0;
    }
    return len;
  }
  static size_t onHeader(char* data, size_t size, size_t n, void* self) noexcept {
    auto& r = *static_cast<Receiver*>(self);
    r.lastByte = Clock::now();
    std::string_view line(data, size * n);
    r.headerBytes += line.size();
    if (r.headerBytes > r.limits->wireBytes) {
      r.stop = Stop::WireTooLarge;
      return 0;
    }
    if (namesZstd(line)) {
      r.stop = Stop::Encoding;
      return 0;
    }
    if (line == "\r\n" || line == "\n") r.headersDone = true;
    if (line.size() > kApiVersion.size() &&
        sameText(line.substr(0, kApiVersion.size()), kApiVersion)) {
      const std::string_view value = trimSpace(line.substr(kApiVersion.size()));
      try {
        r.apiVersion.assign(value.substr(0, kMaxApiVersion));
      } catch (...) {
        r.stop = Stop::OutOfMemory;
        return 0;
      }
    }
    if (line.starts_with("HTTP/")) {
      r.headersDone = false;
      r.reason.clear();
      r.apiVersion.clear();
      auto sp1 = line.find(' ');
      auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
      if (sp2 != std::string_view::npos) {
        std::string_view rest = line.substr(sp2 + 1);
        while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
        try {
          r.reason.assign(rest);
        } catch (...) {
          r.stop = Stop::OutOfMemory;
          return 0;
        }
      }
    }
    return size * n;
  }
  // Called by libcurl at least once a second while a transfer is on: any
  // body byte that arrived (compressed or not) restarts the silence.
  static int onProgress(void* self, curl_off_t /*dltotal*/, curl_off_t dlnow,
                        curl_off_t /*ultotal*/, curl_off_t /*ulnow*/) noexcept {
    auto& r = *static_cast<Receiver*>(self);
    const auto now = Clock::now();
    if (dlnow != r.received) {
      r.received = dlnow;
      r.lastByte = now;
    }
    const size_t wire = static_cast<size_t>(r.received) + r.headerBytes;
    if (wire > r.limits->wireBytes) {
      r.stop = Stop::WireTooLarge;
    } else if (now >= r.deadline) {
      r.stop = Stop::Late;
    } else if (now - r.lastByte >= r.limits->silence) {
      r.stop = Stop::Silent;
    }
    return r.stop == Stop::None ? 0 : 1;
  }
};

// Header values may not hold control characters other than tab.
bool validHeaderValue(std::string_view v) {
  return std::none_of(v.begin(), v.end(),
                      [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; });
}

// Drives the transfers of the multi handle as far as they go now and marks
// each that ended (its Receiver is the handle's private pointer). Gives the
// multi handle's failure, or nothing.
std::string drive(CURLM* m) {
  int active = 0;
  if (CURLMcode mc = curl_multi_perform(m, &active); mc != CURLM_OK) {
    return curl_multi_strerror(mc);
  }
  int queued = 0;
  while (CURLMsg* msg = curl_multi_info_read(m, &queued)) {
    char* self = nullptr;
    if (msg->msg != CURLMSG_DONE ||
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &self) != CURLE_OK ||
        self == nullptr) {
      continue;
    }
    auto* rx = reinterpret_cast<Receiver*>(self);
    rx->done = true;
    rx->rc = msg->data.result;
  }
  return {};
}

// The port of a socket address, or 0.
long portOf(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
  return 0;
}

// The local and remote ports of a connection, which tell the connections of
// one run apart.
using PortPair = std::pair<long, long>;

// The connections of the multi handle with bytes waiting that libcurl has
// not read yet (libcurl names them no transfer: CURLINFO_ACTIVESOCKET is
// empty while a transfer is on its way, its ports are not).
std::vector<PortPair> connectionsWithBytes(CURLM* m) {
  fd_set readable, writable, failed;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  int maxFd = -1;
  std::vector<PortPair> out;
  if (curl_multi_fdset(m, &readable, &writable, &failed, &maxFd) != CURLM_OK) return out;
  for (int fd = 0; fd <= maxFd; ++fd) {
    if (!FD_ISSET(fd, &readable)) continue;
    pollfd p{fd, POLLIN, 0};
    sockaddr_storage local{}, remote{};
    socklen_t localLen = sizeof local, remoteLen = sizeof remote;
    if (poll(&p, 1, 0) != 1 || p.revents == 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteLen) != 0) {
      continue;
    }
    out.emplace_back(portOf(local), portOf(remote));
  }
  return out;
}

// Waits up to a second for a socket of the multi handle. A wait that ends
// with a socket ready means bytes arrived, even those libcurl holds back
// (part of a header line, a chunk's extension): they restart the silence of
// the transfer whose connection they came on (each transfer has one of its
// own, told by its ports), and of no other, so a stalled one among flowing ones still ends.
std::string waitForBytes(CURLM* m, std::span<Receiver* const> onTheirWay) {
  int ready = 0;
  if (CURLMcode mc = curl_multi_poll(m, nullptr, 0, 1000, &ready); mc != CURLM_OK) {
    return curl_multi_strerror(mc);
  }
  if (ready == 0) return {};
  const auto now = Clock::now();
  if (onTheirWay.size() == 1) {
    onTheirWay[0]->lastByte = now;
    return {};
  }
  const std::vector<PortPair> waiting = connectionsWithBytes(m);
  for (Receiver* rx : onTheirWay) {
    PortPair ports{0, 0};
    curl_easy_getinfo(rx->easy, CURLINFO_LOCAL_PORT, &ports.first);
    curl_easy_getinfo(rx->easy, CURLINFO_PRIMARY_PORT, &ports.second);
    if (ports.first != 0 && std::find(waiting.begin(), waiting.end(), ports) != waiting.end()) {
      rx->lastByte = now;
    }
  }
  return {};
}

// Why a transfer that ended failed, or nothing when it went through.
std::string failureOf(const Receiver& rx, const char* errbuf) {
  if (rx.rc == CURLE_OK) return {};
  // libcurl tells a header line longer than it takes as running out of memory.
  if (rx.rc == CURLE_OUT_OF_MEMORY && !rx.headersDone && rx.stop == Stop::None) {
    return fmt::format("a header line of the answer is longer than {} KiB",
                       CURL_MAX_HTTP_HEADER / 1024);
  }
  return errbuf[0] != '\0' ? std::string(errbuf) : curl_easy_strerror(rx.rc);
}

// Drives the multi handle until the transfer of rx has ended. Gives why it
// failed, or nothing when it went through.
std::string runToEnd(CURLM* m, Receiver& rx, const char* errbuf) {
  Receiver* const self[] = {&rx};
  while (!rx.done) {
    if (auto e = drive(m); !e.empty()) return e;
    if (rx.done) break;
    if (auto e = waitForBytes(m, self); !e.empty()) return e;
  }
  return failureOf(rx, errbuf);
}

// The bytes of the cookies libcurl keeps for the handle.
size_t cookieBytes(CURL* c) {
  curl_slist* cookies = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_COOKIELIST, &cookies) != CURLE_OK) return 0;
  size_t n = 0;
  for (const curl_slist* p = cookies; p != nullptr; p = p->next) n += std::strlen(p->data);
  curl_slist_free_all(cookies);
  return n;
}

std::string sizeText(size_t bytes) {
  if (bytes % (size_t{1} << 20) == 0) return fmt::format("{} MiB", bytes >> 20);
  if (bytes % 1024 == 0) return fmt::format("{} KiB", bytes >> 10);
  return fmt::format("{} bytes", bytes);
}

}  // namespace

Error NbHttp::transportError(std::string_view url, std::string_view cause) const {
  return Error{fmt::format("Get {}: {}",
                           quoteText(cutText(maskUrlValue(url, token_), kShownServerText)),
                           cutText(maskSecrets(cause, token_), kShownServerText))};
}

Error answerTooLarge(std::string_view target, size_t limit, std::string_view what) {
  return Error{fmt::format("NetBox's answer for '{}' is too large: more than {}{}", target,
                           sizeText(limit), what)};
}

Status PageSource::getEach(const std::vector<std::string>& targets, const EachAnswer& done) {
  for (size_t i = 0; i < targets.size(); ++i) {
    if (auto ok = done(i, get(targets[i], {})); !ok) return ok;
  }
  return {};
}

bool HttpAnswer::decodable() const {
  return success() && status != 204 && isJsonContentType(contentType);
}

struct NbHttp::Transfer {
  CURL* easy = nullptr;  // the handle it goes on
  std::string url;
  std::optional<Error> refused;  // failed before anything was sent
  std::string auth;
  curl_slist* headers = nullptr;
  Receiver rx;
  char errbuf[CURL_ERROR_SIZE] = {0};

  ~Transfer() { curl_slist_free_all(headers); }
};

Error NbHttp::stopped(const Transfer& t, std::string_view cause) const {
  switch (t.rx.stop) {
    case Stop::TooLarge:
      return answerTooLarge(maskUrlValue(t.url, token_), limits_.answerBytes, "");
    case Stop::WireTooLarge:
      return answerTooLarge(maskUrlValue(t.url, token_), limits_.wireBytes, " received");
    case Stop::Encoding:
      return transportError(t.url, "NetBox answered in 'zstd' encoding, which was not asked for");
    case Stop::OutOfMemory:
      return transportError(t.url, "out of memory");
    case Stop::Silent:
      return transportError(t.url,
                            fmt::format("no data from NetBox for {} s", limits_.silence.count()));
    case Stop::Late:
      return transportError(t.url, fmt::format("no complete answer from NetBox within {} s",
                                               limits_.deadline.count()));
    case Stop::None:
      break;
  }
  return transportError(t.url, cause);
}

constexpr long kReceiveBuffer = 128 * 1024;

NbHttp::NbHttp(std::string baseUrl, std::string token, HttpLimits limits)
    : base_(std::move(baseUrl)), token_(std::move(token)), limits_(limits) {
  static std::once_flag globalInit;
  std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  userAgent_ = fmt::format("libcurl/{}", curl_version_info(CURLVERSION_NOW)->version);
  multi_.reset(curl_multi_init());
  // A connection of its own for each request read at once, never streams of
  // one HTTP/2 connection: each request's silence is its connection's.
  if (multi_ != nullptr) curl_multi_setopt(multi_.get(), CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
  share_.reset(curl_share_init());
  curl_.reset(curl_easy_init());
  CURL* c = curl_.get();
  if (c == nullptr) return;  // every request then fails with a transport error
  // The cookies NetBox sets are one jar for every handle of the run.
  if (share_ != nullptr) {
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_easy_setopt(c, CURLOPT_SHARE, share_.get());
  }
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, userAgent_.c_str());
  // Only codings whose decoders need little memory whatever the server says.
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "deflate, gzip, br");
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Receiver::onProgress);
  curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(c, CURLOPT_TCP_KEEPIDLE, 30L);
  curl_easy_setopt(c, CURLOPT_TCP_KEEPINTVL, 30L);
  curl_easy_setopt(c, CURLOPT_MAXAGE_CONN, 90L);
  // A page of a list (some 50 KB) arrives in one read instead of four.
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  // libcurl does not read these itself; the system store stays the default.
  if (const char* f = std::getenv("SSL_CERT_FILE"); f != nullptr && *f != '\0') {
    curl_easy_setopt(c, CURLOPT_CAINFO, f);
  }
  if (const char* d = std::getenv("SSL_CERT_DIR"); d != nullptr && *d != '\0') {
    curl_easy_setopt(c, CURLOPT_CAPATH, d);
  }
}

NbHttp::~NbHttp() {
  release(curl_.get());
  for (auto& e : more_) release(e.get());
}

void NbHttp::EasyCleanup::operator()(CURL* c) const {
  curl_easy_cleanup(c);
}

void NbHttp::ShareCleanup::operator()(CURLSH* s) const {
  curl_share_cleanup(s);
}

void NbHttp::MultiCleanup::operator()(CURLM* m) const {
  curl_multi_cleanup(m);
}

void NbHttp::dropAhead() {
  if (!ahead_) return;
  // Not the request that was sent ahead: its answer is read and dropped,
  // which keeps the connection for the next one.
  std::string ignored;
  auto dropped = finish(*ahead_, ignored);
  if (dropped) recycle(std::move(dropped->body));
  ahead_.reset();
}

Status NbHttp::redirectTo(std::string& url, bool& withAuth, int hops, std::string location) const {
  if (hops == kMaxRedirects) {
    return std::unexpected(transportError(location, "stopped after 10 redirects"));
  }
  // Once dropped, the token stays dropped for the rest of the chain.
  switch (tokenRisk(url, location)) {
    case TokenRisk::OtherHost:
      withAuth = false;
      break;
    case TokenRisk::PlainHttp:
      if (withAuth) {
        return std::unexpected(transportError(
            url,
            fmt::format("redirected from https to plain http ({}), where the token is "
                        "not sent; check that the proxy in front of NetBox passes "
                        "X-Forwarded-Proto on to it",
                        quoteText(cutText(maskUrlValue(location, token_), kShownServerText)))));
      }
      break;
    case TokenRisk::None:
      break;
  }
  url = std::move(location);
  return {};
}

Result<HttpAnswer> NbHttp::get(std::string_view pathOrUrl, const QueryParams& params) {
  std::string url = requestUrl(base_, pathOrUrl, encodeQuery(params));
  bool withAuth = !version::IsBlank(token_);
  std::unique_ptr<Transfer> first;
  Clock::time_point deadline = Clock::now() + limits_.deadline;
  if (ahead_ && ahead_->url == url) {
    first = std::move(ahead_);
    deadline = first->rx.deadline;
  }
  dropAhead();
  for (int hops = 0;; ++hops) {
    std::string location;
    auto t = first ? std::move(first) : start(url, withAuth, deadline, curl_.get());
    auto answer = finish(*t, location);
    if (!answer || location.empty()) return answer;
    if (auto ok = redirectTo(url, withAuth, hops, std::move(location)); !ok) {
      return std::unexpected(ok.error());
    }
  }
}

void NbHttp::prefetch(std::string_view pathOrUrl, const QueryParams& params) {
  if (ahead_) return;
  ahead_ = start(requestUrl(base_, pathOrUrl, encodeQuery(params)), !version::IsBlank(token_),
                 Clock::now() + limits_.deadline, curl_.get());
}

CURL* NbHttp::handle(size_t i) {
  if (i == 0) return curl_.get();
  while (more_.size() < i) {
    std::unique_ptr<CURL, EasyCleanup> e(curl_ ? curl_easy_duphandle(curl_.get()) : nullptr);
    if (e == nullptr) return nullptr;
    curl_easy_setopt(e.get(), CURLOPT_SHARE, share_.get());
    more_.push_back(std::move(e));
  }
  return more_[i - 1].get();
}

// One request of getEach on its way on one handle: which target, where its
// redirects have led, and its transfer (none once answered).
struct NbHttp::Lane {
  CURL* easy = nullptr;
  size_t index = 0;
  std::string url;
  bool withAuth = false;
  int hops = 0;
  Clock::time_point deadline;
  std::unique_ptr<Transfer> t;
};

void NbHttp::launch(Lane& lane, size_t index, std::string_view target) {
  lane.index = index;
  lane.url = requestUrl(base_, target, {});
  lane.withAuth = !version::IsBlank(token_);
  lane.hops = 0;
  lane.deadline = Clock::now() + limits_.deadline;
  lane.t = start(lane.url, lane.withAuth, lane.deadline, lane.easy);
}

// The answer of a lane whose transfer ended, or nothing when it went on to
// a redirect's target.
std::optional<Result<HttpAnswer>> NbHttp::landed(Lane& lane) {
  std::string location;
  const std::string failure =
      lane.t->refused ? std::string() : failureOf(lane.t->rx, lane.t->errbuf);
  auto answer = collect(*lane.t, failure, location);
  lane.t.reset();
  if (!answer || location.empty()) return answer;
  if (auto ok = redirectTo(lane.url, lane.withAuth, lane.hops++, std::move(location)); !ok) {
    return std::unexpected(ok.error());
  }
  lane.t = start(lane.url, lane.withAuth, lane.deadline, lane.easy);
  return std::nullopt;
}

Status NbHttp::getEach(const std::vector<std::string>& targets, const EachAnswer& done) {
  dropAhead();
  std::vector<Lane> lanes;
  size_t next = 0;
  for (size_t i = 0; i < kParallel && next < targets.size(); ++i) {
    Lane& lane = lanes.emplace_back();
    lane.easy = handle(i);
    if (lane.easy == nullptr && i > 0) {
      lanes.pop_back();
      break;
    }
    launch(lane, next, targets[next]);
    ++next;
  }
  std::vector<Receiver*> onTheirWay;
  auto stop = [&](Status why) {
    for (Lane& lane : lanes) {
      if (lane.t) release(lane.easy);
    }
    return why;
  };
  for (;;) {
    if (auto e = drive(multi_.get()); !e.empty()) {
      return stop(std::unexpected(transportError(base_, e)));
    }
    onTheirWay.clear();
    for (Lane& lane : lanes) {
      if (lane.t && (lane.t->refused || lane.t->rx.done)) {
        auto answer = landed(lane);
        if (!answer) continue;  // redirected
        if (auto ok = done(lane.index, std::move(*answer)); !ok) return stop(std::move(ok));
        if (next < targets.size()) {
          launch(lane, next, targets[next]);
          ++next;
        }
      }
      if (lane.t && !lane.t->refused) onTheirWay.push_back(&lane.t->rx);
    }
    if (std::none_of(lanes.begin(), lanes.end(), [](const Lane& l) { return l.t != nullptr; })) {
      return {};
    }
    if (onTheirWay.empty()) continue;
    if (auto e = waitForBytes(multi_.get(), onTheirWay); !e.empty()) {
      return stop(std::unexpected(transportError(base_, e)));
    }
  }
}

void NbHttp::recycle(std::string&& body) {
  if (body.size() <= kKeptBody) {
    spare_ = std::move(body);
  } else {
    std::string().swap(body);
  }
}

std::unique_ptr<NbHttp::Transfer> NbHttp::start(const std::string& url, bool withAuth,
                                                Clock::time_point deadline, CURL* c) {
  auto t = std::make_unique<Transfer>();
  t->easy = c;
  t->url = url;
  t->rx.easy = c;
  t->rx.limits = &limits_;
  t->rx.deadline = deadline;
  const std::string scheme = version::ToLower(urlScheme(url));
  if (scheme != "http" && scheme != "https") {
    t->refused = transportError(
        url, fmt::format("unsupported protocol scheme {}", quoteText(urlScheme(url))));
    return t;
  }
  CURLM* m = multi_.get();
  if (c == nullptr || m == nullptr) {
    t->refused = transportError(url, "cannot create a transfer");
    return t;
  }
  if (withAuth) {
    if (!validHeaderValue(token_)) {
      t->refused = transportError(url, "invalid header field value for \"Authorization\"");
      return t;
    }
    t->auth = authorizationHeader(token_);
  }
  t->headers = curl_slist_append(nullptr, "Accept: application/json");
  if (withAuth) t->headers = curl_slist_append(t->headers, t->auth.c_str());

  t->rx.body = std::move(spare_);
  t->rx.body.clear();
  curl_easy_setopt(c, CURLOPT_URL, t->url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, t->headers);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Receiver::onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t->rx);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Receiver::onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t->rx);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t->rx);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, t->errbuf);
  curl_easy_setopt(c, CURLOPT_PRIVATE, &t->rx);
  if (CURLMcode mc = curl_multi_add_handle(m, c); mc != CURLM_OK) {
    release(c);
    t->refused = transportError(url, curl_multi_strerror(mc));
    return t;
  }
  int active = 0;
  curl_multi_perform(m, &active);  // sends the request as far as it can go now
  return t;
}

void NbHttp::release(CURL* c) {
  if (c == nullptr || multi_ == nullptr) return;
  curl_multi_remove_handle(multi_.get(), c);  // nothing if not added
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(c, CURLOPT_PRIVATE, nullptr);
}

Result<HttpAnswer> NbHttp::finish(Transfer& t, std::string& location) {
  if (t.refused) return std::unexpected(*t.refused);
  return collect(t, runToEnd(multi_.get(), t.rx, t.errbuf), location);
}

Result<HttpAnswer> NbHttp::collect(Transfer& t, const std::string& failure, std::string& location) {
  if (t.refused) return std::unexpected(*t.refused);
  CURL* c = t.easy;
  release(c);
  if (!failure.empty()) return std::unexpected(stopped(t, failure));
  if (cookieBytes(c) > limits_.cookieBytes) {
    return std::unexpected(transportError(
        t.url, fmt::format("NetBox's cookies take more than {}", sizeText(limits_.cookieBytes))));
  }

  HttpAnswer a;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
  const char* ctype = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &ctype) == CURLE_OK && ctype != nullptr) {
    a.contentType = ctype;
  }
  a.apiVersion = std::move(t.rx.apiVersion);
  a.statusLine = cutText(
      maskSecrets(
          fmt::format("{} {}", a.status,
                      t.rx.reason.empty() ? reasonPhrase(a.status) : std::string_view(t.rx.reason)),
          token_),
      kShownServerText);
  size_t length = t.rx.body.size();
  roomFor(t.rx.body, length + HttpAnswer::kBodySlack, limits_.answerBytes + HttpAnswer::kBodySlack);
  t.rx.body.append(HttpAnswer::kBodySlack, '\0');
  t.rx.body.resize(length);
  a.body = std::move(t.rx.body);
  if (isFollowedRedirect(a.status)) {
    const char* next = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next != nullptr) {
      location = next;
    }
  }
  return a;
}

bool isJsonContentType(std::string_view ct) {
  const std::string t = version::ToLower(ct);
  std::string_view v(t);
  if (v.starts_with("application/")) {
    v.remove_prefix(12);
  } else if (v.starts_with("text/")) {
    v.remove_prefix(5);
  } else {
    return false;
  }
  v = v.substr(0, v.find(';'));
  return v.find("json") != std::string_view::npos;
}

}  // namespace skarnwell
