// The transport: its answers, its refusals before sending, its bounds and its parallel reads.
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
