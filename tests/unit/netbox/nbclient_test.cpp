// The paging loop of the list queries against answers made up in memory:
// where the server's "next" links may lead, and that every query ends.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "netbox/nbclient.h"
#include "netbox/nbhttp.h"
#include "netbox/url.h"
#include "term/log.h"

namespace skarnwell {
namespace {

// Answers every request with a page of one site (without a count) whose
// "next" link the test picks from the request's URL and number (1-based);
// records the URLs.
class MadeUpPages final : public PageSource {
 public:
  using NextLink = std::function<std::optional<std::string>(const std::string& url, size_t n)>;

  // `asked` is borrowed: the caller keeps the vector and must keep it alive as long as the client
  // that owns this source.
  MadeUpPages(std::string base, NextLink next, std::vector<std::string>* asked)
      : base_(std::move(base)), next_(std::move(next)), asked_(asked) {}

  Result<HttpAnswer> get(std::string_view link, const QueryParams& params) override {
    // The push comes first, so that the size read next is the 1-based number of this very request
    // and back() is its URL.
    asked_->push_back(requestUrl(base_, link, encodeQuery(params)));
    const size_t n = asked_->size();
    auto next = next_(asked_->back(), n);
    HttpAnswer a;
    a.status = 200;
    a.statusLine = "200 OK";
    a.contentType = "application/json";
    // Each page has an id of its own, because an id that comes again fails the list; and no count,
    // because two pages of one site would not add up to a fixed one. The link goes in unescaped,
    // so it must be written as JSON text: "\\r\\n" in a case below reaches the parser as an escape
    // and the client as a real line break.
    a.body = fmt::format(R"({{"next":{},"results":[{{"id":{},"name":"s","vid":{}}}]}})",
                         next ? "\"" + *next + "\"" : "null", n, n % 4000 + 1);
    return a;
  }
  const std::string& baseUrl() const override { return base_; }

 private:
  std::string base_;
  NextLink next_;
  std::vector<std::string>* asked_;
};

// The number of links given sets the length of the list: one link makes two pages, two links make
// three, if the client follows them all. An empty `then` stands for no second link.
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
    // Requests that reached the source. A link that is refused or repeats is never sent, so it
    // does not count: 1 when the first page carried it, 2 when the second did.
    size_t requests;
    // Any part of the message will do, so that long texts are spelled out in full once and the
    // other rows give only the host.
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
       "('http://nb.example/api/dcim/sites/?p=2'), where the token is not sent; check that the "
       "proxy in front of NetBox passes X-Forwarded-Proto on to it"},
      {"to itself", "https://nb.example/api",
       [](const std::string&, size_t) { return "https://nb.example/api/dcim/sites/?p=2"; }, 2,
       "NetBox paging loops back to 'https://nb.example/api/dcim/sites/?p=2'"},
      {"back to the first page", "https://nb.example/api",
       linksTo("https://nb.example/api/dcim/sites/?p=2", "https://nb.example/api/dcim/sites/"), 2,
       "NetBox paging loops back to 'https://nb.example/api/dcim/sites/'"},
      // A fragment is never sent and "./" is resolved before sending: the
      // same request again, however the link spells it.
      {"a counter in the fragment", "https://nb.example/api",
       [](const std::string&, size_t n) {
         // Page 1 links to "#n1" and page 2 to "#n2". The texts differ, but both stand for ?p=2,
         // so the second link is the loop, and the error quotes it as the server spelled it.
         return fmt::format("https://nb.example/api/dcim/sites/?p=2#n{}", n);
       },
       2, "NetBox paging loops back to 'https://nb.example/api/dcim/sites/?p=2#n2'"},
      {"dot segments", "https://nb.example/api",
       linksTo("https://nb.example/api/dcim/sites/?p=2",
               "https://nb.example/api/dcim/./x/../sites/?p=2"),
       2, "NetBox paging loops back to 'https://nb.example/api/dcim/./x/../sites/?p=2'"},
      {"back to the first page in dot segments", "https://nb.example/api",
       linksTo("https://nb.example/api/./dcim/sites/"), 1,
       "NetBox paging loops back to 'https://nb.example/api/./dcim/sites/'"},
      // The same parameters in another order are another request.
      {"parameters reordered", "https://nb.example/api",
       linksTo("https://nb.example/api/dcim/sites/?a=1&b=2",
               "https://nb.example/api/dcim/sites/?b=2&a=1"),
       3, nullptr},
      // An IP address has no subdomains: a name that ends in it is another host.
      {"a name ending in the NetBox address", "http://127.0.0.1:8000/api",
       linksTo("http://1.127.0.0.1:8000/api/dcim/sites/?p=2"), 1,
       "NetBox's next link leads to another host, '1.127.0.0.1' "
       "('http://1.127.0.0.1:8000/api/dcim/sites/?p=2'); the token goes only to '127.0.0.1'. "
       "Check the proxy"},
      {"the same address", "http://127.0.0.1:8000/api",
       linksTo("http://127.0.0.1:8000/api/dcim/sites/?p=2"), 2, nullptr},
      {"the same address in another spelling", "http://127.0.0.1:8000/api",
       linksTo("http://2130706433:8000/api/dcim/sites/?p=2"), 2, nullptr},
      {"the address with a trailing dot", "http://127.0.0.1:8000/api",
       linksTo("http://127.0.0.1.:8000/api/dcim/sites/?p=2"), 1, "another host, '127.0.0.1.'"},
      {"IPv6 loopback for an IPv4 NetBox", "http://127.0.0.1:8000/api",
       linksTo("http://[::1]:8000/api/dcim/sites/?p=2"), 1, "another host, '[::1]'"},
      // What is no URL at all is named so, not as a host ''.
      {"a script link", "https://nb.example/api", linksTo("javascript:alert(1)"), 1,
       "NetBox's next link is not an http or https URL ('javascript:alert(1)')"},
      {"a space in the link", "https://nb.example/api",
       linksTo("https://nb.example/api/dcim/sites/?p=2 x"), 1,
       "NetBox's next link is not an http or https URL "
       "('https://nb.example/api/dcim/sites/?p=2 x')"},
      {"a line break in the link", "https://nb.example/api",
       linksTo("https://nb.example/api/dcim/sites/?p=2\\r\\nX: 1"), 1,
       "NetBox's next link is not an http or https URL"},
      {"never ending", "https://nb.example/api",
       [](const std::string&, size_t n) {
         // The page number grows by one with each request, so the loop check finds nothing and the
         // limit has to stop the query. 100000 pages are read; the link to p=100001 is the first
         // one not followed.
         return fmt::format("https://nb.example/api/dcim/sites/?p={}", n + 1);
       },
       100000,
       "NetBox paging goes on beyond 100000 pages, to "
       "'https://nb.example/api/dcim/sites/?p=100001'"},
  };
  auto log = Logger::setup(false, "T");
  for (auto& c : cases) {
    // Must be empty for each case, as its size is the page number the link functions see, and must
    // be declared before the client, whose source writes to it.
    std::vector<std::string> asked;
    NbClient nb(c.base, "", log, std::nullopt,
                std::make_unique<MadeUpPages>(c.base, c.next, &asked));
    auto sites = nb.getSites(false);
    // Not fatal and placed first, so that a case reports its request count even when the ASSERT
    // after it ends the test.
    EXPECT_EQ(asked.size(), c.requests) << c.name;
    if (c.error == nullptr) {
      ASSERT_TRUE(sites) << c.name << ": " << sites.error().text;
      // One site a page: a list read to its end has as many sites as requests.
      EXPECT_EQ(sites->size(), c.requests) << c.name;
    } else {
      ASSERT_FALSE(sites) << c.name;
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
  // Both links are the same, so page 2 points to itself. Neither carries the filters; the client
  // adds them before it sends the request, and the comparison has to work on the result.
  NbClient nb("https://nb.example/api", "", log, std::nullopt,
              std::make_unique<MadeUpPages>("https://nb.example/api",
                                            linksTo("https://nb.example/api/ipam/vlans/?p=2",
                                                    "https://nb.example/api/ipam/vlans/?p=2"),
                                            &asked));
  auto vlans = nb.getVlans(12, true, false);
  ASSERT_FALSE(vlans);
  // The error names the link as it came from the server, without the filters added to it, although
  // the loop was found with them.
  EXPECT_EQ(vlans.error().text,
            "NetBox paging loops back to 'https://nb.example/api/ipam/vlans/?p=2'");
  // The whole list is compared, which also shows that there was no third request.
  EXPECT_EQ(asked, (std::vector<std::string>{
                       "https://nb.example/api/ipam/vlans/?site_id=12&status=active",
                       "https://nb.example/api/ipam/vlans/?p=2&site_id=12&status=active"}));
}

// Hands out the given answers in turn (the last one again once they run
// out) and records the URL of every request.
class ScriptedPages final : public PageSource {
 public:
  // What the server sends back for one request. The status line is made up from the status in
  // get().
  struct Answer {
    long status;
    // An empty string stands for an answer without a Content-Type.
    const char* type;
    std::string body;
  };

  // Takes at least one answer, since get() picks the last one when the requests outnumber them.
  ScriptedPages(std::vector<Answer> answers, std::vector<std::string>* asked)
      : answers_(std::move(answers)), asked_(asked) {}

  Result<HttpAnswer> get(std::string_view link, const QueryParams& params) override {
    asked_->push_back(requestUrl(base_, link, encodeQuery(params)));
    // The request just recorded picks the answer: with two answers, request 1 gets the first,
    // request 2 the second and request 5 the second again. The vector therefore has to start empty
    // and serve one source only.
    const Answer& s = answers_[std::min(asked_->size(), answers_.size()) - 1];
    HttpAnswer a;
    a.status = s.status;
    // Only 404 gets its reason phrase, because the errors for a 404 that is not JSON quote the
    // status line; a 200 is just "200".
    a.statusLine = s.status == 404 ? "404 Not Found" : std::to_string(s.status);
    a.contentType = s.type;
    a.body = s.body;
    return a;
  }
  const std::string& baseUrl() const override { return base_; }

 private:
  // Fixed here, so each client that uses this source is built with the same base, and the expected
  // URLs below start with it.
  std::string base_ = "https://nb.example/api";
  std::vector<Answer> answers_;
  std::vector<std::string>* asked_;
};

constexpr const char* kJson = "application/json";
constexpr const char* kHtml = "text/html; charset=utf-8";

// A page of VLANs: vids from..to, the rest marked public when `pub`.
std::string vlanPage(std::string_view count, std::string_view next, int from, int to,
                     bool pub = true) {
  // `count` and `next` are pasted in as raw JSON, so a caller passes "4" or "null", and a link
  // with its quotes included. The id, the name and the vid are made from one number: 3 gives id 3,
  // "v3", vid 3. The site cases use these pages too, for their ids.
  std::string items;
  // With `from` above `to` the loop does not run and the results list is empty but present, as in
  // vlanPage("0", "null", 1, 0).
  for (int vid = from; vid <= to; ++vid) {
    if (!items.empty()) items += ",";
    // With `pub` false only the first VLAN of the page is marked false and the others stay true: a
    // page of 3 to 4 has v3 unmarked, and v3 is the one the error must name.
    items +=
        fmt::format(R"({{"id":{},"name":"v{}","vid":{},"custom_fields":{{"_pubcloud_vlan":{}}}}})",
                    vid, vid, vid, pub || vid != from ? "true" : "false");
  }
  // The count is what the caller claims, not the number of items written, so that a case can
  // announce 5 and send 4.
  return fmt::format(R"({{"count":{},"next":{},"results":[{}]}})", count, next, items);
}

// The quotes belong to the value, as it goes into the JSON as it is. Offset 2 fits a first page of
// two VLANs.
const std::string kPage2 = R"("https://nb.example/api/ipam/vlans/?offset=2&site_id=1")";

// Which call listed() makes. Vlans and PubVlans differ only in the last argument of getVlans,
// which asks for public-cloud VLANs alone.
enum class Query { Sites, Vlans, PubVlans };

// One list query against the answers: the records it gathered, or its error.
Result<size_t> listed(Query q, std::vector<ScriptedPages::Answer> answers,
                      std::vector<std::string>& asked) {
  auto log = Logger::setup(false, "T");
  // The client and its source live only as long as this call; the URLs stay behind in the caller's
  // vector.
  NbClient nb("https://nb.example/api", "", log, std::nullopt,
              std::make_unique<ScriptedPages>(std::move(answers), &asked));
  if (q == Query::Sites) {
    auto sites = nb.getSites(false);
    // The value types differ, a list there and a number here, so the error is wrapped anew to be
    // passed on.
    if (!sites) return std::unexpected(sites.error());
    return sites->size();
  }
  // Site 1 without the status filter, which is why the first request reads 'ipam/vlans/?site_id=1'
  // in the errors expected below.
  auto vlans = nb.getVlans(1, false, q == Query::PubVlans);
  if (!vlans) return std::unexpected(vlans.error());
  return vlans->size();
}

// A list is read whole or the query fails: every page must be a page, the
// records must add up to the count the pages announce, and with -p each page
// is checked before the next one is asked for.
TEST(NbPaging, AListIsReadWholeOrFails) {
  // The first page is named by the relative path the query starts with; a later page is named by
  // the full link that led to it, as the "page 2" rows show.
  const std::string noList = "NetBox's answer for 'ipam/vlans/?site_id=1' has no results list";
  struct Case {
    const char* name;
    Query query;
    std::vector<ScriptedPages::Answer> answers;
    // Tells at which page the query gave up: a fault on page 2 must show after 2 requests, without
    // a third.
    size_t requests;
    // Zero is a success of its own: the empty list has 0 here, not nullopt.
    std::optional<size_t> records;  // nullopt: the query fails with `error`
    std::string error;
  } cases[] = {
      {"{}", Query::Vlans, {{200, kJson, "{}"}}, 1, std::nullopt, noList},
      {"null", Query::Vlans, {{200, kJson, "null"}}, 1, std::nullopt, noList},
      {"results null",
       Query::Vlans,
       {{200, kJson, R"({"count":0,"results":null})"}},
       1,
       std::nullopt,
       noList},
      {"an empty site list needs its list too",
       Query::Sites,
       {{200, kJson, R"({"count":0,"next":null})"}},
       1,
       std::nullopt,
       "NetBox's answer for 'dcim/sites/' has no results list"},
      // Any other answer than an object is no page either.
      {"[]", Query::Vlans, {{200, kJson, "[]"}}, 1, std::nullopt, noList},
      {"a string", Query::Vlans, {{200, kJson, R"("results")"}}, 1, std::nullopt, noList},
      {"a number", Query::Vlans, {{200, kJson, "42"}}, 1, std::nullopt, noList},
      {"page 2 []",
       Query::Vlans,
       {{200, kJson, vlanPage("4", kPage2, 1, 2)}, {200, kJson, "[]"}},
       2,
       std::nullopt,
       "NetBox's answer for 'https://nb.example/api/ipam/vlans/?offset=2&site_id=1' has no "
       "results list"},
      // Null entries are left out; when they make up the count, the list did
      // not change, it lacks objects.
      {"null entries",
       Query::Vlans,
       {{200, kJson, R"({"count":3,"next":null,"results":[null,{"id":1,"vid":1},null]})"}},
       1,
       std::nullopt,
       "NetBox's list of 3 holds 2 null entries in place of objects"},
      {"null entries and a changed list",
       Query::Vlans,
       {{200, kJson, R"({"count":4,"next":null,"results":[null,{"id":1,"vid":1}]})"}},
       1,
       std::nullopt,
       "NetBox's list changed while it was read: count 4, got 1; run again"},
      {"page 2 {}",
       Query::Vlans,
       {{200, kJson, vlanPage("4", kPage2, 1, 2)}, {200, kJson, "{}"}},
       2,
       std::nullopt,
       "NetBox's answer for 'https://nb.example/api/ipam/vlans/?offset=2&site_id=1' has no "
       "results list"},
      {"whole",
       Query::Vlans,
       {{200, kJson, vlanPage("4", kPage2, 1, 2)}, {200, kJson, vlanPage("4", "null", 3, 4)}},
       2,
       4,
       ""},
      {"an empty list", Query::Vlans, {{200, kJson, vlanPage("0", "null", 1, 0)}}, 1, 0, ""},
      {"no count, no check",
       Query::Vlans,
       {{200, kJson, vlanPage("null", kPage2, 1, 2)}, {200, kJson, vlanPage("null", "null", 3, 3)}},
       2,
       3,
       ""},
      {"one fewer than counted",
       Query::Vlans,
       {{200, kJson, vlanPage("5", kPage2, 1, 2)}, {200, kJson, vlanPage("5", "null", 3, 4)}},
       2,
       std::nullopt,
       "NetBox's list changed while it was read: count 5, got 4; run again"},
      // Every page carries the count of the first: a VLAN added or deleted
      // between two pages shifts every later page by one.
      {"the list grew",
       Query::Vlans,
       {{200, kJson, vlanPage("3", kPage2, 1, 2)}, {200, kJson, vlanPage("4", "null", 3, 3)}},
       2,
       std::nullopt,
       "NetBox's list changed while it was read: count 3 on page 1, 4 on page 2; run again"},
      {"the list shrank",
       Query::Vlans,
       {{200, kJson, vlanPage("5", kPage2, 1, 2)}, {200, kJson, vlanPage("4", "null", 3, 4)}},
       2,
       std::nullopt,
       "NetBox's list changed while it was read: count 5 on page 1, 4 on page 2; run again"},
      {"the list grew before its last page",
       Query::Vlans,
       {{200, kJson, vlanPage("6", kPage2, 1, 2)},
        {200, kJson,
         vlanPage("6", R"("https://nb.example/api/ipam/vlans/?offset=4&site_id=1")", 3, 4)},
        {200, kJson, vlanPage("7", "null", 5, 6)}},
       3,
       std::nullopt,
       "NetBox's list changed while it was read: count 6 on page 1, 7 on page 3; run again"},
      {"a page without count is not compared",
       Query::Vlans,
       {{200, kJson, vlanPage("4", kPage2, 1, 2)}, {200, kJson, vlanPage("null", "null", 3, 4)}},
       2,
       4,
       ""},
      {"the first count may come on page 2",
       Query::Vlans,
       {{200, kJson, vlanPage("null", kPage2, 1, 2)}, {200, kJson, vlanPage("3", "null", 3, 4)}},
       2,
       std::nullopt,
       "NetBox's list changed while it was read: count 3, got 4; run again"},
      // A record pushed back onto the next page comes twice, whatever the
      // counts say.
      {"an id again on the next page",
       Query::Vlans,
       {{200, kJson, vlanPage("4", kPage2, 1, 2)}, {200, kJson, vlanPage("4", "null", 2, 3)}},
       2,
       std::nullopt,
       "NetBox's list changed while it was read: id 2 came again on page 2; run again"},
      {"an id twice on one page",
       Query::Vlans,
       {{200, kJson, R"({"count":2,"next":null,"results":[{"id":7,"vid":1},{"id":7,"vid":2}]})"}},
       1,
       std::nullopt,
       "NetBox's list changed while it was read: id 7 came again on page 1; run again"},
      {"a site again on page 2",
       Query::Sites,
       {{200, kJson, vlanPage("2", R"("https://nb.example/api/dcim/sites/?offset=1")", 5, 5)},
        {200, kJson, vlanPage("2", "null", 5, 5)}},
       2,
       std::nullopt,
       "NetBox's list changed while it was read: id 5 came again on page 2; run again"},
      {"the site list ends on an empty page",
       Query::Sites,
       {{200, kJson, vlanPage("2", R"("https://nb.example/api/dcim/sites/?offset=2")", 1, 2)},
        {200, kJson, vlanPage("2", "null", 1, 0)}},
       2,
       2,
       ""},
      {"the site list ends early on an empty page",
       Query::Sites,
       {{200, kJson, vlanPage("3", R"("https://nb.example/api/dcim/sites/?offset=2")", 1, 2)},
        {200, kJson, vlanPage("3", "null", 1, 0)}},
       2,
       std::nullopt,
       "NetBox's list changed while it was read: count 3, got 2; run again"},
      {"-p on a marked list",
       Query::PubVlans,
       {{200, kJson, vlanPage("4", kPage2, 1, 2)}, {200, kJson, vlanPage("4", "null", 3, 4)}},
       2,
       4,
       ""},
      {"-p fails on the first page",
       Query::PubVlans,
       {{200, kJson, vlanPage("4", kPage2, 1, 2, false)}},
       1,
       std::nullopt,
       "NetBox ignored the public-cloud filter: VLAN 'v1' (id 1, vid 1)"},
      {"-p fails on the second page",
       Query::PubVlans,
       {{200, kJson, vlanPage("6", kPage2, 1, 2)},
        {200, kJson,
         vlanPage("6", R"("https://nb.example/api/ipam/vlans/?offset=4&site_id=1")", 3, 4, false)}},
       2,
       std::nullopt,
       "NetBox ignored the public-cloud filter: VLAN 'v3' (id 3, vid 3)"},
  };
  for (auto& c : cases) {
    std::vector<std::string> asked;
    // The answers are passed as a copy, so the table stays as it is; `asked` is filled through the
    // reference.
    auto got = listed(c.query, c.answers, asked);
    EXPECT_EQ(asked.size(), c.requests) << c.name;
    // Asks whether a number is given, not whether it is above zero, so a case with 0 records is
    // checked as a success.
    if (c.records) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().text;
      EXPECT_EQ(*got, *c.records) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name;
      // The message has to begin with the text, which is stricter than finding it somewhere: a
      // prefix put before it would fail the case.
      EXPECT_TRUE(got.error().text.starts_with(c.error)) << c.name << ": " << got.error().text;
    }
  }
}

// With fast reads, once the first page gives the count and the page size
// the server serves, the other offsets are asked for (here one after another,
// as a source without a network does) and every check of the plain reading
// holds on them.
TEST(NbPaging, FastReadsAskForEveryOffsetAndCheckEachPage) {
  // The fast query sends a limit of its own, which the plain one above does not. The server may
  // still serve fewer records a page.
  const std::string first = "https://nb.example/api/ipam/vlans/?limit=1000&site_id=1";
  // The offsets go by the size of the first page, not by the limit: a count of 6 with 2 records on
  // page 1 gives 2 and 4.
  const auto at = [](int offset) {
    return fmt::format("https://nb.example/api/ipam/vlans/?limit=1000&offset={}&site_id=1", offset);
  };
  struct Case {
    const char* name;
    std::vector<ScriptedPages::Answer> answers;
    // Whole URLs and their order, since the point is where each request comes from. A computed one
    // has limit=1000 in its place among the parameters; the link in kPage2 has none, so when it is
    // followed, as in "no count", the limit is appended at the end.
    std::vector<std::string> asked;
    std::optional<size_t> records;  // nullopt: the query fails with `error`
    std::string error;
    // Has a default so that only the -p row needs to give it; there the filter must be repeated in
    // each offset's request.
    bool pubOnly = false;
  } cases[] = {
      {"pages capped at 2",
       {{200, kJson, vlanPage("6", kPage2, 1, 2)},
        {200, kJson, vlanPage("6", "null", 3, 4)},
        {200, kJson, vlanPage("6", "null", 5, 6)}},
       {first, at(2), at(4)},
       6,
       ""},
      {"one page", {{200, kJson, vlanPage("2", "null", 1, 2)}}, {first}, 2, ""},
      {"the count one higher on page 3",
       {{200, kJson, vlanPage("6", kPage2, 1, 2)},
        {200, kJson, vlanPage("6", "null", 3, 4)},
        {200, kJson, vlanPage("7", "null", 5, 6)}},
       {first, at(2), at(4)},
       std::nullopt,
       "NetBox's list changed while it was read: count 6 on page 1, 7 on page 3; run again"},
      {"an id again",
       {{200, kJson, vlanPage("6", kPage2, 1, 2)},
        {200, kJson, vlanPage("6", "null", 2, 3)},
        {200, kJson, vlanPage("6", "null", 4, 5)}},
       {first, at(2)},
       std::nullopt,
       "NetBox's list changed while it was read: id 2 came again on page 2; run again"},
      {"a short last page",
       {{200, kJson, vlanPage("6", kPage2, 1, 2)},
        {200, kJson, vlanPage("6", "null", 3, 4)},
        {200, kJson, vlanPage("6", "null", 5, 5)}},
       {first, at(2), at(4)},
       std::nullopt,
       "NetBox's list changed while it was read: count 6, got 5; run again"},
      {"page 2 not a page",
       {{200, kJson, vlanPage("6", kPage2, 1, 2)}, {200, kJson, "{}"}},
       {first, at(2)},
       std::nullopt,
       "NetBox's answer for 'ipam/vlans/?limit=1000&offset=2&site_id=1' has no results list"},
      {"-p fails on page 3",
       {{200, kJson, vlanPage("6", kPage2, 1, 2)},
        {200, kJson, vlanPage("6", "null", 3, 4)},
        {200, kJson, vlanPage("6", "null", 5, 6, false)}},
       {"https://nb.example/api/ipam/vlans/?cf__pubcloud_vlan=True&limit=1000&site_id=1",
        "https://nb.example/api/ipam/vlans/?cf__pubcloud_vlan=True&limit=1000&offset=2&site_id=1",
        "https://nb.example/api/ipam/vlans/?cf__pubcloud_vlan=True&limit=1000&offset=4&site_id=1"},
       std::nullopt,
       "NetBox ignored the public-cloud filter: VLAN 'v5' (id 5, vid 5)",
       true},
      // Without a count there are no offsets to ask for: the next links lead.
      {"no count",
       {{200, kJson, vlanPage("null", kPage2, 1, 2)}, {200, kJson, vlanPage("null", "null", 3, 4)}},
       {first, "https://nb.example/api/ipam/vlans/?offset=2&site_id=1&limit=1000"},
       4,
       ""},
  };
  auto log = Logger::setup(false, "T");
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> asked;
    NbClient nb("https://nb.example/api", "", log, std::nullopt,
                std::make_unique<ScriptedPages>(c.answers, &asked));
    // Set before the query is made; without it the same answers would be read by following the
    // next links.
    nb.readFast(true);
    auto got = nb.getVlans(1, false, c.pubOnly);
    // A fault on page 2 also ends the asking: in "an id again" the offset 4 is never requested,
    // although the count calls for it.
    EXPECT_EQ(asked, c.asked);
    if (c.records) {
      ASSERT_TRUE(got) << got.error().text;
      EXPECT_EQ(got->size(), *c.records);
    } else {
      ASSERT_FALSE(got);
      EXPECT_TRUE(got.error().text.starts_with(c.error)) << got.error().text;
    }
  }
}

// The print names of a list's records, in the order the query gave them.
template <class T>
std::vector<std::string> namesOf(const Result<std::vector<T>>& list) {
  std::vector<std::string> names;
  // A failed query becomes a list of one entry, so the comparison with the expected names fails
  // and prints the error.
  if (!list) return {"error: " + list.error().text};
  for (const T& r : *list) names.push_back(r.GetPrintName());
  return names;
}

// Each list comes in its own order across all its pages, whatever order
// NetBox sent: sites and tenants by id, VLANs by number, each stable (records
// that tie keep NetBox's order) with a site or tenant without id last. (An
// id that comes twice fails the list: AListIsReadWholeOrFails.)
TEST(NbPaging, EachListComesInItsOrder) {
  // Two pages of sites or tenants at the given path.
  auto byId = [](std::string_view path) -> std::vector<std::string> {
    // Both pages have three records, which makes up the count of 6; the one without any field is
    // an object, not null, and counts too. The path goes into the next link so that it fits the
    // list being asked for.
    return {R"({"count":6,"next":"https://nb.example/api/)" + std::string(path) +
                R"(/?offset=3","results":[)"
                R"({"id":9,"name":"nine"},{"name":"no id"},{"id":2,"name":"two, first"}]})",
            R"({"count":6,"next":null,"results":[)"
            R"({"id":3,"name":"three"},{},{"id":1,"name":"one"}]})"};
  };
  // The ids 1, 2, 3 and 9 come from both pages, so sorting each page alone would not give this.
  // The two records without an id follow in the order they were sent: "no id" from page 1, then
  // the empty one, whose print name is "".
  const std::vector<std::string> inIdOrder = {"one", "two, first", "three", "nine", "no id", ""};
  struct Case {
    const char* name;
    // Gives names instead of records, so that sites, tenants and VLANs, which are different types,
    // fit one table.
    std::function<std::vector<std::string>(NbClient&)> query;
    std::vector<std::string> pages;
    // For the VLANs, 20 b and 20 d tie on their number and keep the order sent, as do 300 a and
    // 300 c. The VLAN without a number comes first, unlike a site or tenant without an id.
    std::vector<std::string> names;
  } cases[] = {
      {"sites", [](NbClient& nb) { return namesOf(nb.getSites(false)); }, byId("dcim/sites"),
       inIdOrder},
      {"tenants", [](NbClient& nb) { return namesOf(nb.getTenants()); }, byId("tenancy/tenants"),
       inIdOrder},
      {"VLANs",
       [](NbClient& nb) { return namesOf(nb.getVlans(1, false, false)); },
       {R"({"count":5,"next":"https://nb.example/api/ipam/vlans/?offset=3&site_id=1","results":[)"
        R"({"id":1,"name":"300 a","vid":300},{"id":2,"name":"20 b","vid":20},)"
        R"({"id":3,"name":"300 c","vid":300}]})",
        R"({"count":5,"next":null,"results":[{"id":4,"name":"20 d","vid":20},)"
        R"({"id":5,"name":"none e"}]})"},
       {"none e", "20 b", "20 d", "300 a", "300 c"}},
  };
  auto log = Logger::setup(false, "T");
  for (const auto& c : cases) {
    std::vector<ScriptedPages::Answer> answers;
    for (const auto& page : c.pages) answers.push_back({200, kJson, page});
    std::vector<std::string> asked;
    NbClient nb("https://nb.example/api", "", log, std::nullopt,
                std::make_unique<ScriptedPages>(answers, &asked));
    EXPECT_EQ(c.query(nb), c.names) << c.name;
    // Both pages were read, so the order above is that of the whole list.
    EXPECT_EQ(asked.size(), 2u) << c.name;
  }
}

// A single site or tenant: NetBox's JSON 404 is "not found", any other 404
// names what came back, and an object of another id is not the one asked for.
TEST(NbPaging, ASingleObjectIsTheOneAskedFor) {
  // Three outcomes are told apart: the object, a plain "not found" without an error, and an error.
  // `found` and `error` together say which one a row expects.
  struct Case {
    const char* name;
    // Chooses between getTenant and getSite; both are asked for id 1, so an answer with id 7 is
    // the wrong object.
    bool tenant;
    ScriptedPages::Answer answer;
    // False with no error means not found, which is also what an object without any identity
    // amounts to.
    bool found;
    const char* error;  // nullptr: no error
  } cases[] = {
      {"the site", false, {200, kJson, R"({"id":1,"name":"A"})"}, true, nullptr},
      {"the tenant", true, {200, kJson, R"({"id":1,"name":"A"})"}, true, nullptr},
      {"NetBox's 404", false, {404, kJson, R"({"detail":"Not found."})"}, false, nullptr},
      {"a JSON 404 of the tenant", true, {404, kJson, "{}"}, false, nullptr},
      {"no identity", false, {200, kJson, R"({"facility":"x"})"}, false, nullptr},
      {"an HTML 404",
       false,
       {404, kHtml, "<h1>Not Found</h1>"},
       false,
       "NetBox answered '404 Not Found' with 'text/html; charset=utf-8', not JSON, for "
       "'dcim/sites/1/'"},
      {"a 404 without a type",
       true,
       {404, "", ""},
       false,
       "NetBox answered '404 Not Found' with no Content-Type, not JSON, for 'tenancy/tenants/1/'"},
      {"another site",
       false,
       {200, kJson, R"({"id":7,"name":"Site 7"})"},
       false,
       "NetBox answered site 7 for site 1"},
      {"another tenant",
       true,
       {200, kJson, R"({"id":7})"},
       false,
       "NetBox answered tenant 7 for tenant 1"},
  };
  auto log = Logger::setup(false, "T");
  for (auto& c : cases) {
    std::vector<std::string> asked;
    // A list of the one answer, enough for a query of a single object.
    NbClient nb("https://nb.example/api", "", log, std::nullopt,
                std::make_unique<ScriptedPages>(std::vector{c.answer}, &asked));
    // Both are kept outside the branches, because the two results have different types and end
    // with their blocks.
    std::optional<std::string> error;
    bool found = false;
    if (c.tenant) {
      auto t = nb.getTenant(1);
      if (!t) error = t.error().text;
      // Three things must hold in turn: the query did not fail, it gave an object, and the object
      // has an id. The order matters, as each step looks into the one before.
      found = t && *t && (*t)->id();
    } else {
      auto s = nb.getSite(1, false);
      if (!s) error = s.error().text;
      found = s && *s && (*s)->id();
    }
    EXPECT_EQ(found, c.found) << c.name;
    // A null pointer is turned into nullopt first, since a string cannot be made from it. Here the
    // text must match in full, not just in part.
    EXPECT_EQ(error, c.error ? std::optional<std::string>(c.error) : std::nullopt) << c.name;
  }
}

// NetBox keeps every parameter of a request in its next links: a filter is
// added again only when the link lacks it, so the requests do not grow from
// page to page; a link without the filters gets them all.
TEST(NbPaging, NextLinksKeepTheirFiltersOnce) {
  // A pattern for the JSON link, quotes included, with {} for the offset. It holds each filter of
  // the query and also a limit, which the query itself does not send.
  const std::string withFilters =
      R"("https://nb.example/api/ipam/vlans/?cf__pubcloud_vlan=True&limit=2&offset={}&site_id=1&status=active")";
  std::vector<ScriptedPages::Answer> answers;
  // Page p holds the VLANs 2p - 1 and 2p and links to offset 2p: page 2 has 3 and 4 and leads to
  // offset 4. The requests for these links must go out unchanged.
  for (int p = 1; p <= 3; ++p) {
    answers.push_back(
        {200, kJson,
         vlanPage("8", fmt::format(fmt::runtime(withFilters), 2 * p), 2 * p - 1, 2 * p)});
  }
  // The answer to offset 6. Its link has lost the public-cloud filter, so exactly that one must be
  // added to the next request; the limit was the server's own and is not put back.
  answers.push_back(
      {200, kJson,
       vlanPage("8", R"("https://nb.example/api/ipam/vlans/?site_id=1&status=active")", 7, 7)});
  // The eighth VLAN completes the count of 8, without which the query would fail as a changed
  // list.
  answers.push_back({200, kJson, vlanPage("8", "null", 8, 8)});
  std::vector<std::string> asked;
  auto log = Logger::setup(false, "T");
  NbClient nb("https://nb.example/api", "", log, std::nullopt,
              std::make_unique<ScriptedPages>(answers, &asked));
  // Both filters are switched on, the active status and the public cloud, besides the site, so
  // three parameters could be doubled.
  auto vlans = nb.getVlans(1, true, true);
  ASSERT_TRUE(vlans) << vlans.error().text;
  EXPECT_EQ(vlans->size(), 8u);
  const std::string api = "https://nb.example/api/ipam/vlans/?";
  // Five requests for five answers. The second to fourth are the server's links as they came; in
  // the last the missing filter stands at the end, behind the parameters the link already had.
  EXPECT_EQ(asked, (std::vector<std::string>{
                       api + "cf__pubcloud_vlan=True&site_id=1&status=active",
                       api + "cf__pubcloud_vlan=True&limit=2&offset=2&site_id=1&status=active",
                       api + "cf__pubcloud_vlan=True&limit=2&offset=4&site_id=1&status=active",
                       api + "cf__pubcloud_vlan=True&limit=2&offset=6&site_id=1&status=active",
                       api + "site_id=1&status=active&cf__pubcloud_vlan=True",
                   }));
}

}  // namespace
}  // namespace skarnwell
