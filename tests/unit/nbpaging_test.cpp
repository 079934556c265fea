// The paging loop of the list queries against answers made up in memory:
// where the server's "next" links may lead, and that every query ends.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "log.h"
#include "nbclient.h"
#include "nbhttp.h"

namespace skarnwell {
namespace {

// Answers every request with a page of one site whose "next" link the test
// picks from the request's URL and number (1-based); records the URLs.
class MadeUpPages final : public PageSource {
 public:
  using NextLink = std::function<std::optional<std::string>(const std::string& url, size_t n)>;

  // The source is handed over to the client, so the test sees the requests only through the vector
  // it lends here; that vector must outlive the source.
  MadeUpPages(std::string base, NextLink next, std::vector<std::string>* asked)
      : base_(std::move(base)), next_(std::move(next)), asked_(asked) {}

  Result<HttpAnswer> get(std::string_view link, const QueryParams& params) override {
    // Recorded before the count is taken, so the first request already has n == 1. What is kept is
    // the full URL, with base, link and encoded parameters joined by requestUrl, because that is
    // what the tests compare.
    asked_->push_back(requestUrl(base_, link, encodeQuery(params)));
    const size_t n = asked_->size();
    auto next = next_(asked_->back(), n);
    HttpAnswer a;
    a.status = 200;
    a.statusLine = "200 OK";
    a.contentType = "application/json";
    // n serves as the id, so no two pages bring the same site; n % 4000 + 1 keeps vid within 1 to
    // 4000, with n = 4000 giving 1 again. The link is pasted between the quotes as it stands.
    a.body = fmt::format(R"({{"count":1,"next":{},"results":[{{"id":{},"name":"s","vid":{}}}]}})",
                         next ? "\"" + *next + "\"" : "null", n, n % 4000 + 1);
    return a;
  }
  const std::string& baseUrl() const override { return base_; }

 private:
  std::string base_;
  NextLink next_;
  std::vector<std::string>* asked_;
};

// Gives `first` on request 1, `then` on request 2 and no link after that; an empty `then` ends the
// list at the second page. Both strings are captured by value, since the function is called after
// the arguments are gone.
MadeUpPages::NextLink linksTo(std::string first, std::string then = {}) {
  return [first, then](const std::string&, size_t n) -> std::optional<std::string> {
    if (n == 1) return first;
    if (n == 2 && !then.empty()) return then;
    return std::nullopt;
  };
}

TEST(NbPaging, NextLinksStayOnTheNetBoxHostAndOnHttps) {
  struct Case {
    const char* name;
    const char* base;
    MadeUpPages::NextLink next;
    // A refused link must not be fetched: it leaves the count at the page that carried it, 1 for a
    // bad link on the first page and 2 for one on the second.
    size_t requests;
    const char* error;  // nullptr: the query succeeds
  } cases[] = {
      {"same host", "https://nb.example/api", linksTo("https://nb.example/api/dcim/sites/?p=2"), 2,
       nullptr},
      {"another port of the same host", "https://nb.example/api",
       linksTo("https://nb.example:8443/api/dcim/sites/?p=2"), 2, nullptr},
      {"a subdomain", "https://nb.example/api",
       linksTo("https://api.nb.example/api/dcim/sites/?p=2"), 2, nullptr},
      {"relative", "https://nb.example/api", linksTo("dcim/sites/?p=2"), 2, nullptr},
      {"up from http to https", "http://nb.example/api",
       linksTo("https://nb.example/api/dcim/sites/?p=2"), 2, nullptr},
      {"a look-alike host", "https://nb.example/api",
       linksTo("https://nb.example.evil/api/dcim/sites/?p=2"), 1,
       "NetBox's next link leads to another host, 'nb.example.evil' "
       "('https://nb.example.evil/api/dcim/sites/?p=2'); the token goes only to 'nb.example' and "
       "its subdomains. Check the proxy in front of NetBox (it must pass the Host header on) and "
       "NetBox's ALLOWED_HOSTS and BASE_PATH settings"},
      {"the parent domain", "https://api.nb.example/api",
       linksTo("https://nb.example/api/dcim/sites/?p=2"), 1, "another host, 'nb.example'"},
      {"a host in the user part", "https://nb.example/api",
       linksTo("https://nb.example@evil.example/api/?p=2"), 1, "another host, 'evil.example'"},
      {"a second hop away", "https://nb.example/api",
       linksTo("https://nb.example/api/dcim/sites/?p=2", "https://evil.example/?p=3"), 2,
       "another host, 'evil.example'"},
      {"down from https to http", "https://nb.example/api",
       linksTo("http://nb.example/api/dcim/sites/?p=2"), 1,
       "NetBox's next link leads from https down to plain http "
       "('http://nb.example/api/dcim/sites/?p=2'), where the token is not sent. Check that the "
       "proxy in front of NetBox passes X-Forwarded-Proto on to it"},
      {"to itself", "https://nb.example/api",
       [](const std::string&, size_t) { return "https://nb.example/api/dcim/sites/?p=2"; }, 2,
       "NetBox paging loops back to 'https://nb.example/api/dcim/sites/?p=2'"},
      {"back to the first page", "https://nb.example/api",
       linksTo("https://nb.example/api/dcim/sites/?p=2", "https://nb.example/api/dcim/sites/"), 2,
       "NetBox paging loops back to 'https://nb.example/api/dcim/sites/'"},
      {"never ending", "https://nb.example/api",
       [](const std::string&, size_t n) {
         // Request n links to page n + 1, so no URL comes twice and only the page limit can end
         // the query: request 100000 is answered with p=100001, the link the error names.
         return fmt::format("https://nb.example/api/dcim/sites/?p={}", n + 1);
       },
       100000,
       "NetBox paging goes on beyond 100000 pages, to "
       "'https://nb.example/api/dcim/sites/?p=100001'"},
  };
  auto log = Logger::setup(false, "T");
  for (auto& c : cases) {
    // A new vector for each case, as the page number is its size; declared before the client so
    // that it is destroyed after the source that writes to it.
    std::vector<std::string> asked;
    NbClient nb(c.base, "", log, std::nullopt,
                std::make_unique<MadeUpPages>(c.base, c.next, &asked));
    auto sites = nb.getSites(false);
    // Checked ahead of the result, because a failing ASSERT below leaves the test and the request
    // count would then go unreported.
    EXPECT_EQ(asked.size(), c.requests) << c.name;
    if (c.error == nullptr) {
      ASSERT_TRUE(sites) << c.name << ": " << sites.error().text;
      EXPECT_EQ(sites->size(), c.requests) << c.name;
    } else {
      ASSERT_FALSE(sites) << c.name;
      // Part of the message is enough, so a case can give only the telling words, such as "another
      // host, 'evil.example'".
      EXPECT_NE(sites.error().text.find(c.error), std::string::npos)
          << c.name << ": " << sites.error().text;
    }
  }
}

// The filter parameters are part of the request that must not come again:
// the same link with them appended is the same page.
TEST(NbPaging, LoopsAreFoundWithTheFilterParameters) {
  auto log = Logger::setup(false, "T");
  std::vector<std::string> asked;
  NbClient nb("https://nb.example/api", "", log, std::nullopt,
              std::make_unique<MadeUpPages>("https://nb.example/api",
                                            linksTo("https://nb.example/api/ipam/vlans/?p=2",
                                                    "https://nb.example/api/ipam/vlans/?p=2"),
                                            &asked));
  auto vlans = nb.getVlans(12, true, false);
  ASSERT_FALSE(vlans);
  EXPECT_EQ(vlans.error().text,
            "NetBox paging loops back to 'https://nb.example/api/ipam/vlans/?p=2'");
  // The first page links to p=2 and that page to itself: a third request would equal the second,
  // and is stopped before it reaches the source.
  EXPECT_EQ(asked, (std::vector<std::string>{
                       "https://nb.example/api/ipam/vlans/?site_id=12&status=active",
                       "https://nb.example/api/ipam/vlans/?p=2&site_id=12&status=active"}));
}

}  // namespace
}  // namespace skarnwell
