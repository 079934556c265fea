// URL building, query encoding and the other pure helpers of the transport.
#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "base/fd.h"
#include "base/quote.h"
#include "netbox/nbclient.h"
#include "netbox/nbhttp.h"
#include "term/log.h"

namespace skarnwell {
namespace {

TEST(NbConnect, NormalisesTheApiRoot) {
  struct Case {
    const char* uri;
    const char* root;
  } cases[] = {
      {"https://nb.example", "https://nb.example/api/"},
      {"https://nb.example/", "https://nb.example/api/"},
      {"https://nb.example//", "https://nb.example/api/"},
      {"https://nb.example/api", "https://nb.example/api/"},
      {"https://nb.example/api/", "https://nb.example/api/"},
      {"https://nb.example/api//", "https://nb.example/api/"},
      {"https://nb.example/netbox", "https://nb.example/netbox/api/"},
      {"https://nb.example/API", "https://nb.example/API/api/"},
      {"https://nb.example/xapi", "https://nb.example/xapi/api/"},
      {"api", "api/api/"},
      {"/api", "/api/"},
      {"", "/api/"},
      {"///", "/api/"},
  };
  auto log = Logger::setup(false, "T");
  for (const auto& c : cases) {
    EXPECT_EQ(normaliseApiRoot(c.uri), c.root) << c.uri;
    NbClient nb(c.uri, "", log, std::nullopt);
    EXPECT_EQ(nb.apiRoot(), c.root) << c.uri;
  }
}

TEST(NbQuery, FormEscapesAndSortsByKey) {
  EXPECT_EQ(formEscape("aZ09-_.~"), "aZ09-_.~");
  EXPECT_EQ(formEscape("a b&c=d/é+"), "a+b%26c%3Dd%2F%C3%A9%2B");
  EXPECT_EQ(encodeQuery({}), "");
  EXPECT_EQ(encodeQuery({{"status", "active"}, {"site_id", "12"}, {"cf__pubcloud_vlan", "True"}}),
            "cf__pubcloud_vlan=True&site_id=12&status=active");
  // Equal keys keep their order.
  EXPECT_EQ(encodeQuery({{"b", "2"}, {"a", "x"}, {"b", "1"}}), "a=x&b=2&b=1");
}

TEST(NbQuery, BuildsRequestUrls) {
  const std::string base = "https://nb.example/api";
  struct Case {
    const char* path;
    const char* query;
    const char* url;
  } cases[] = {
      {"dcim/sites/", "", "https://nb.example/api/dcim/sites/"},
      {"/dcim/sites/", "", "https://nb.example/api/dcim/sites/"},
      {"dcim/sites/", "status=active", "https://nb.example/api/dcim/sites/?status=active"},
      // A "next" link is used as it is; of the parameters, those its query
      // lacks (key and value, decoded) follow it.
      {"https://other.example/api/ipam/vlans/?limit=2&offset=2&site_id=12", "site_id=12",
       "https://other.example/api/ipam/vlans/?limit=2&offset=2&site_id=12"},
      {"https://nb.example/api/ipam/vlans/?offset=2&site_id=12", "site_id=12&status=active",
       "https://nb.example/api/ipam/vlans/?offset=2&site_id=12&status=active"},
      {"https://nb.example/api/ipam/vlans/?offset=2&site_id=5", "site_id=12",
       "https://nb.example/api/ipam/vlans/?offset=2&site_id=5&site_id=12"},
      {"https://nb.example/api/ipam/vlans/?site_id=12&site_id=12&site_id=12", "site_id=12",
       "https://nb.example/api/ipam/vlans/?site_id=12&site_id=12&site_id=12"},
      {"https://nb.example/x/?q=a+b&cf%5F%5Fp=%54rue&", "cf__p=True&q=a+b",
       "https://nb.example/x/?q=a+b&cf%5F%5Fp=%54rue&"},
      {"https://nb.example/x/?q=a%20b", "q=a+b", "https://nb.example/x/?q=a%20b"},
      {"https://nb.example/x/?q=a%2Bb", "q=a+b", "https://nb.example/x/?q=a%2Bb&q=a+b"},
      {"https://nb.example/x/?site_id", "site_id=", "https://nb.example/x/?site_id"},
      {"https://nb.example/x/?site_id=12x", "site_id=12",
       "https://nb.example/x/?site_id=12x&site_id=12"},
      {"https://nb.example/x/?site_id=12#f", "site_id=12", "https://nb.example/x/?site_id=12#f"},
      {"http://nb.example/api/x/", "", "http://nb.example/api/x/"},
      {"http://nb.example/api/x/?", "a=1", "http://nb.example/api/x/?a=1"},
      {"http://nb.example/api/x/? ", "a=1", "http://nb.example/api/x/?a=1"},
      {"http://nb.example/api/x/?b=2#frag", "a=1", "http://nb.example/api/x/?b=2&a=1#frag"},
  };
  for (const auto& c : cases) EXPECT_EQ(requestUrl(base, c.path, c.query), c.url) << c.path;
}

TEST(NbHttpAnswer, DecodesOnlyJsonSuccesses) {
  struct Case {
    const char* ctype;
    bool json;
  } types[] = {
      {"application/json", true},
      {"Application/JSON; charset=utf-8", true},
      {"application/vnd.api+json", true},
      {"text/json", true},
      {"text/x-json;q=1", true},
      {"text/html; charset=utf-8", false},
      {"application/xml; note=json", false},
      {"json", false},
      {"", false},
      {"image/json", false},
  };
  for (const auto& t : types) EXPECT_EQ(isJsonContentType(t.ctype), t.json) << t.ctype;

  HttpAnswer a;
  a.contentType = "application/json";
  for (long status : {200L, 201L, 299L}) {
    a.status = status;
    EXPECT_TRUE(a.decodable()) << status;
  }
  for (long status : {204L, 199L, 300L, 404L, 500L}) {
    a.status = status;
    EXPECT_FALSE(a.decodable()) << status;
  }
}

// NetBox 4.5 and later take v2 tokens as bearer tokens; v1 tokens keep the
// "Token" scheme. The token itself always goes as it was given.
TEST(NbHttpAuth, SchemeFollowsTheTokenForm) {
  struct Case {
    const char* token;
    const char* header;
  } cases[] = {
      {"0123456789abcdef0123456789abcdef01234567",
       "Authorization: Token 0123456789abcdef0123456789abcdef01234567"},
      {"nbt_AbC123xyz789.s3cr3tPlaintext",
       "Authorization: Bearer nbt_AbC123xyz789.s3cr3tPlaintext"},
      {" nbt_k.t ", "Authorization: Bearer  nbt_k.t "},
      {"nbt_", "Authorization: Bearer nbt_"},
      {"NBT_k.t", "Authorization: Token NBT_k.t"},
      {"xnbt_k.t", "Authorization: Token xnbt_k.t"},
      {"nbtk.t", "Authorization: Token nbtk.t"},
  };
  for (const auto& c : cases) EXPECT_EQ(authorizationHeader(c.token), c.header) << c.token;
}

TEST(NbRedirect, TokenFollowsOnlyToTheSameHostOrSubdomains) {
  EXPECT_EQ(urlHost("https://NB.Example:8443/api/?x=1"), "nb.example");
  EXPECT_EQ(urlHost("http://127.0.0.1:80/"), "127.0.0.1");
  EXPECT_EQ(urlHost("not a url"), "");
  struct Case {
    const char* from;
    const char* to;
    bool follows;
  } cases[] = {
      {"nb.example", "nb.example", true},
      {"nb.example", "api.nb.example", true},
      {"api.nb.example", "nb.example", false},
      {"nb.example", "evilnb.example", false},
      {"nb.example", "nb.example.evil", false},
      {"127.0.0.1", "localhost", false},
      {"localhost", "127.0.0.1", false},
      {"[::1]", "[::1]", true},
      {"", "", false},
      // An IP address, or a name that ends in a number, has no subdomains.
      {"127.0.0.1", "1.127.0.0.1", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"10.0.0.1", "x.10.0.0.1", false},
      {"example.0x7f", "a.example.0x7f", false},
      {"example.42.", "a.example.42.", false},
      {"[::1]", "a.[::1]", false},
      {"nb42.example", "api.nb42.example", true},
      {"nb.0xample", "api.nb.0xample", true},
  };
  for (const auto& c : cases) EXPECT_EQ(authMayFollow(c.from, c.to), c.follows) << c.from << c.to;
}

TEST(NbRedirect, AddressHosts) {
  struct Case {
    const char* host;
    bool address;
  } cases[] = {
      {"127.0.0.1", true},  {"[::1]", true},      {"[fe80::1%25eth0]", true},
      {"10.1", true},       {"2130706433", true}, {"x.0x7F", true},
      {"x.0x", true},       {"host.7.", true},    {"nb.example", false},
      {"localhost", false}, {"1a", false},        {"x.0xg", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isAddressHost(c.host), c.address) << c.host;
}

// Two requests are the same when libcurl sends the same request line for
// them; the query stays as it is.
TEST(NbQuery, RequestKeyIsTheUrlAsSent) {
  struct Case {
    const char* url;
    const char* key;
  } cases[] = {
      {"https://nb.example/api/dcim/sites/?p=2#n7", "https://nb.example/api/dcim/sites/?p=2"},
      {"https://nb.example/api/./dcim/x/../sites/?p=2", "https://nb.example/api/dcim/sites/?p=2"},
      {"https://nb.example/api/dcim/sites/?b=2&a=1&a=1",
       "https://nb.example/api/dcim/sites/?b=2&a=1&a=1"},
      {"https://nb.example/api/dcim/sites/?p=./../x",
       "https://nb.example/api/dcim/sites/?p=./../x"},
      {"not a url#x", "not a url"},
  };
  for (const auto& c : cases) EXPECT_EQ(requestKey(c.url), c.key) << c.url;
}

TEST(NbRedirect, TokenRiskOfAStep) {
  struct Case {
    const char* from;
    const char* to;
    TokenRisk risk;
  } cases[] = {
      {"https://nb.example/api/", "https://nb.example:8443/x", TokenRisk::None},
      {"https://nb.example/api/", "HTTPS://API.NB.EXAMPLE/x", TokenRisk::None},
      {"http://nb.example/api/", "https://nb.example/x", TokenRisk::None},
      {"http://nb.example/api/", "http://nb.example/x", TokenRisk::None},
      {"https://nb.example/api/", "http://nb.example/x", TokenRisk::PlainHttp},
      {"HTTPS://nb.example/api/", "Http://api.nb.example/x", TokenRisk::PlainHttp},
      // Another host weighs more: the token is dropped, whatever the scheme.
      {"https://nb.example/api/", "http://evil.example/x", TokenRisk::OtherHost},
      {"https://nb.example/api/", "https://nb.example@evil.example/x", TokenRisk::OtherHost},
      {"https://nb.example/api/", "not a url", TokenRisk::OtherHost},
      {"http://127.0.0.1:8000/api/", "http://1.127.0.0.1:8000/x", TokenRisk::OtherHost},
  };
  for (const auto& c : cases) EXPECT_EQ(tokenRisk(c.from, c.to), c.risk) << c.from << " " << c.to;
}

// The token anywhere in a text, and the password of every URL in it.
TEST(NbSecrets, MaskedInAnyText) {
  struct Case {
    const char* text;
    const char* token;
    const char* shown;
  } cases[] = {
      {"Get \"http://u:pw@h:80/x?a=1\": refused", "", "Get \"http://u:***@h:80/x?a=1\": refused"},
      {"https://:pw@h/", "", "https://:***@h/"},
      {"https://u:p@ss:w@h/x", "", "https://u:***@h/x"},
      {"https://user@h/x and https://h/p@x:y", "", "https://user@h/x and https://h/p@x:y"},
      {"'http://a:b@h/?next=https://c:d@i/' \"ftp://e:f@j\"", "",
       "'http://a:***@h/?next=https://c:***@i/' \"ftp://e:***@j\""},
      {"Forbidden for tok123, again tok123.", " tok123 ", "Forbidden for ***, again ***."},
      {"https://h/?token=tok123&u=http://x:tok123@h", "tok123",
       "https://h/?token=***&u=http://x:***@h"},
      {"no secret here", "  ", "no secret here"},
      {"://@:", "", "://@:"},
  };
  for (const auto& c : cases) EXPECT_EQ(maskSecrets(c.text, c.token), c.shown) << c.text;
}

TEST(NbQuote, QuotesLikeSourceText) {
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {"http://x/?a=1", "\"http://x/?a=1\""},
      {"q\"b\\s", "\"q\\\"b\\\\s\""},
      {"t\tn\nr\r", "\"t\\tn\\nr\\r\""},
      {std::string("\x01\x7f", 2), "\"\\x01\\x7f\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"\xff", "\"\\xff\""},
      {"\xc2\xad", "\"\\u00ad\""},
      {"\xc2\x9b", "\"\\u009b\""},
      {"a\xe2\x80\xae"
       "b",
       "\"a\\u202eb\""},
      // A broken character before a quote: the quote is still escaped.
      {"\xc3\"", "\"\\xc3\\\"\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quoteText(c.in), c.out);
}

// Failures found before anything is sent: their texts name the URL, hide a
// password in it and never show the token.
TEST(NbHttpErrors, RefusedBeforeSending) {
  struct Case {
    const char* base;
    const char* token;
    const char* text;
  } cases[] = {
      {"ftp://user:secret@127.0.0.1/api", "tok",
       "Get \"ftp://user:***@127.0.0.1/api/dcim/sites/\": unsupported protocol scheme \"ftp\""},
      {"127.0.0.1/api", "tok",
       "Get \"127.0.0.1/api/dcim/sites/\": unsupported protocol scheme \"\""},
      {"http://127.0.0.1:1/api", "tok\r\nX-Injected: 1",
       "Get \"http://127.0.0.1:1/api/dcim/sites/\": invalid header field value for "
       "\"Authorization\""},
  };
  for (const auto& c : cases) {
    NbHttp http(c.base, c.token);
    auto r = http.get("dcim/sites/", {});
    ASSERT_FALSE(r) << c.base;
    EXPECT_EQ(r.error().text, c.text);
  }
}

// A loopback server for one test. On its k-th connection it reads a request
// up to the blank line, then plays the k-th script (each step's bytes after
// its pause) and hangs up; it stops playing when the test ends.
struct Step {
  int pauseMs;
  std::string bytes;
};
using Script = std::vector<Step>;

class ScriptedServer {
 public:
  explicit ScriptedServer(std::vector<Script> scripts) : listen_(socket(AF_INET, SOCK_STREAM, 0)) {
    if (!listening()) return;
    thread_ = std::thread([this, scripts = std::move(scripts)] {
      for (const auto& script : scripts) {
        Fd conn = accepted();
        if (!conn) return;
        readRequest(conn.get());
        play(conn.get(), script);
      }
    });
  }
  // Side by side: each connection on a thread of its own, playing the script
  // named by the last segment of its request's path ("/api/x" plays "x").
  explicit ScriptedServer(std::map<std::string, Script> byPath)
      : listen_(socket(AF_INET, SOCK_STREAM, 0)) {
    if (!listening()) return;
    thread_ = std::thread([this, byPath = std::move(byPath)] {
      std::vector<std::thread> conns;
      for (size_t k = 0; k < byPath.size(); ++k) {
        Fd conn = accepted();
        if (!conn) break;
        conns.emplace_back([this, &byPath, conn = std::move(conn)] {
          const std::string request = readRequest(conn.get());
          const size_t end = request.find(' ', request.find(' ') + 1);
          const size_t slash = request.rfind('/', end);
          const auto it = byPath.find(request.substr(slash + 1, end - slash - 1));
          if (it != byPath.end()) play(conn.get(), it->second);
        });
      }
      for (auto& c : conns) c.join();
    });
  }
  ~ScriptedServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::string base() const { return fmt::format("http://127.0.0.1:{}/api", port_); }

 private:
  bool listening() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    auto* any = reinterpret_cast<sockaddr*>(&a);
    if (bind(listen_.get(), any, len) != 0 || listen(listen_.get(), 4) != 0 ||
        getsockname(listen_.get(), any, &len) != 0) {
      ADD_FAILURE() << "no loopback socket";
      return false;
    }
    port_ = ntohs(a.sin_port);
    return true;
  }
  void play(int fd, const Script& script) const {
    for (const auto& step : script) {
      for (int waited = 0; waited < step.pauseMs && !stop_; waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, step.pauseMs - waited)));
      }
      if (stop_ || send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL) < 0) break;
    }
  }
  Fd accepted() {
    pollfd p{listen_.get(), POLLIN, 0};
    while (!stop_) {
      if (poll(&p, 1, 100) == 1) return Fd(accept(listen_.get(), nullptr, nullptr));
    }
    return Fd();
  }
  static std::string readRequest(int fd) {
    std::string got;
    char buf[4096];
    while (got.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }

  Fd listen_;
  int port_ = 0;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

// Bytes one at a time, each after a pause.
Script trickled(std::string_view bytes, int pauseMs) {
  Script out;
  for (char c : bytes) out.push_back({pauseMs, std::string(1, c)});
  return out;
}

Script operator+(Script a, const Script& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string repeated(std::string_view s, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += s;
  return out;
}

// Each bound of a request, at small values: the answer's decoded size, the
// bytes on the wire (an answer that decodes to nothing, or header lines),
// zstd, the silence (which every byte received restarts, part of a header
// line or of a chunk's extension too) and the deadline (redirects included).
TEST(NbHttpLimits, EachBoundEndsItsRequest) {
  using namespace std::chrono_literals;
  const HttpLimits small{1000, 4096, 1s, 3s};
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
  const std::string endless = "Connection: close\r\n\r\n";
  struct Case {
    const char* name;
    std::vector<Script> scripts;
    const char* error;  // {} stands for the URL; nullptr: the answer comes
    HttpLimits limits;
  } cases[] = {
      {"an answer at the size limit",
       {{{0, ok + "Content-Length: 1000\r\n\r\n" + std::string(1000, ' ')}}},
       nullptr,
       small},
      {"an answer beyond the size limit",
       {{{0, ok + "Content-Length: 1001\r\n\r\n" + std::string(1001, ' ')}}},
       "NetBox's answer for '{}' is too large: more than 1000 bytes",
       small},
      {"endless empty gzip blocks",
       {{{0, ok + "Content-Encoding: gzip\r\n" + endless +
                 std::string("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10) +
                 repeated(std::string("\0\0\0\xff\xff", 5), 2000)}}},
       "NetBox's answer for '{}' is too large: more than 4 KiB received",
       small},
      {"header lines beyond the wire limit",
       {{{0, ok + repeated("X-Pad: " + std::string(60, 'p') + "\r\n", 70) + endless}}},
       "NetBox's answer for '{}' is too large: more than 4 KiB received",
       small},
      {"zstd",
       {{{0, ok + "Content-Encoding: gzip, ZSTD\r\n" + endless + "{}"}}},
       "Get \"{}\": NetBox answered in 'zstd' encoding, which was not asked for",
       small},
      {"silence",
       {{{0, ok + "Content-Length: 2\r\n\r\n"}, {2500, "{}"}}},
       "Get \"{}\": no data from NetBox for 1 s",
       small},
      {"a header line trickled",
       {Script{{0, ok + "Content-Length: 2\r\n"}} + trickled("X-Slow: 1\r\n", 200) +
        Script{{0, "\r\n{}"}}},
       nullptr,
       small},
      {"a chunk extension trickled",
       {Script{{0, ok + "Transfer-Encoding: chunked\r\n\r\n"}} + trickled("2;slow=1\r\n", 200) +
        Script{{0, "{}\r\n0\r\n\r\n"}}},
       nullptr,
       small},
      {"a body past the deadline",
       {Script{{0, ok + "Content-Length: 10\r\n\r\n"}} + trickled("{}        ", 500)},
       "Get \"{}\": no complete answer from NetBox within 3 s",
       small},
      {"redirects past the deadline",
       {{{2000, "HTTP/1.1 302 Found\r\nLocation: /api/y\r\nContent-Length: 0\r\n" + endless}},
        {{2000, ok + "Content-Length: 2\r\n\r\n{}"}}},
       "Get \"{}\": no complete answer from NetBox within 3 s",
       {1000, 4096, 5s, 3s}},
  };
  // Side by side, each against its own server: seconds instead of a quarter
  // of a minute. Each case runs twice: through get, and through getEach
  // (the pages read at once), which keeps every bound of get.
  constexpr size_t n = std::size(cases);
  std::vector<std::unique_ptr<ScriptedServer>> servers;
  std::vector<Result<HttpAnswer>> got(2 * n);
  std::vector<std::thread> runs;
  for (size_t i = 0; i < 2 * n; ++i) {
    servers.push_back(std::make_unique<ScriptedServer>(cases[i % n].scripts));
  }
  for (size_t i = 0; i < 2 * n; ++i) {
    runs.emplace_back([&, i] {
      NbHttp http(servers[i]->base(), "tok", cases[i % n].limits);
      if (i < n) {
        got[i] = http.get("x", {});
        return;
      }
      got[i] = std::unexpected(Error{"no answer"});
      auto ok = http.getEach({"x"}, [&](size_t, Result<HttpAnswer>&& a) -> Status {
        got[i] = std::move(a);
        return {};
      });
      if (!ok) got[i] = std::unexpected(ok.error());
    });
  }
  for (auto& r : runs) r.join();
  for (size_t i = 0; i < 2 * n; ++i) {
    const auto& c = cases[i % n];
    const auto& r = got[i];
    SCOPED_TRACE(i < n ? "get" : "getEach");
    if (c.error == nullptr) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().text;
      EXPECT_EQ(r->status, 200) << c.name;
      EXPECT_EQ(r->body.substr(0, 2), r->body.size() == 1000 ? "  " : "{}") << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      const std::string path = c.scripts.size() > 1 ? "/y" : "/x";  // after a redirect
      EXPECT_EQ(r.error().text, fmt::format(fmt::runtime(c.error), servers[i]->base() + path))
          << c.name;
    }
  }
}

// getEach hands every answer to its caller, each with its target's index,
// over connections of their own; an error from the caller ends the others.
TEST(NbHttpEach, EveryAnswerOnceOrTheCallersError) {
  const auto page = [](int k) {
    const std::string body = fmt::format(R"({{"page":{}}})", k);
    return Script{{0, fmt::format("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                  "Content-Length: {}\r\nConnection: close\r\n\r\n{}",
                                  body.size(), body)}};
  };
  {
    ScriptedServer server({page(1), page(2), page(3), page(4), page(5), page(6)});
    NbHttp http(server.base(), "tok");
    std::vector<size_t> indices;
    std::multiset<std::string> bodies;
    auto ok = http.getEach({"a", "b", "c", "d", "e", "f"},
                           [&](size_t i, Result<HttpAnswer>&& a) -> Status {
                             if (!a) return std::unexpected(a.error());
                             indices.push_back(i);
                             bodies.insert(a->body);
                             return {};
                           });
    ASSERT_TRUE(ok) << ok.error().text;
    std::ranges::sort(indices);
    EXPECT_EQ(indices, (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(bodies,
              (std::multiset<std::string>{R"({"page":1})", R"({"page":2})", R"({"page":3})",
                                          R"({"page":4})", R"({"page":5})", R"({"page":6})"}));
  }
  {
    ScriptedServer server({page(1), page(2), page(3), page(4), page(5), page(6)});
    NbHttp http(server.base(), "tok");
    size_t answers = 0;
    auto ok =
        http.getEach({"a", "b", "c", "d", "e", "f"}, [&](size_t, Result<HttpAnswer>&&) -> Status {
          ++answers;
          return fail("the caller stops");
        });
    ASSERT_FALSE(ok);
    EXPECT_EQ(ok.error().text, "the caller stops");
    EXPECT_EQ(answers, 1u);
  }
}

// On the pages read at once each request keeps its own silence: bytes that
// flow on one connection do not keep a stalled one waiting (up to its
// deadline), while bytes that libcurl holds back (part of a header line)
// still count for the request they belong to.
TEST(NbHttpEach, EachRequestKeepsItsOwnSilence) {
  using namespace std::chrono_literals;
  const HttpLimits limits{1000, 4096, 1s, 4s};
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
  // A body of 20 spaces, one each 250 ms: 5 s, past the deadline.
  const Script flowing =
      Script{{0, ok + "Content-Length: 20\r\n\r\n"}} + trickled(std::string(20, ' '), 250);
  const Script quick = {{0, ok + "Content-Length: 2\r\n\r\n{}"}};
  struct Case {
    const char* name;
    std::map<std::string, Script> scripts;
    std::vector<std::string> targets;
    const char* error;  // {} stands for the base URL; nullptr: every answer comes
  } cases[] = {
      {"a stalled answer beside a flowing one",
       {{"stalled", {{0, ok + "Content-Length: 2\r\n\r\n"}, {6000, "{}"}}}, {"flowing", flowing}},
       {"stalled", "flowing"},
       "Get \"{}/stalled\": no data from NetBox for 1 s"},
      {"a server that sends nothing beside a flowing one",
       {{"mute", {{6000, ""}}}, {"flowing", flowing}},
       {"flowing", "mute"},
       "Get \"{}/mute\": no data from NetBox for 1 s"},
      {"a header line trickled beside a slow answer",
       {{"trickle", Script{{0, ok + "Content-Length: 2\r\n"}} + trickled("X-Slow: 1\r\n", 250) +
                        Script{{0, "\r\n{}"}}},
        {"slow",
         Script{{0, ok + "Content-Length: 12\r\n\r\n"}} + trickled(std::string(12, ' '), 250)},
        {"quick", quick}},
       {"trickle", "slow", "quick"},
       nullptr},
  };
  for (const auto& c : cases) {
    ScriptedServer server(c.scripts);
    NbHttp http(server.base(), "tok", limits);
    size_t answers = 0;
    auto got = http.getEach(c.targets, [&](size_t, Result<HttpAnswer>&& a) -> Status {
      if (!a) return std::unexpected(a.error());
      ++answers;
      return {};
    });
    if (c.error == nullptr) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().text;
      EXPECT_EQ(answers, c.targets.size()) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().text, fmt::format(fmt::runtime(c.error), server.base())) << c.name;
    }
  }
}

}  // namespace
}  // namespace skarnwell
