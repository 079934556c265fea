// URL building, query encoding and the other pure helpers of the transport.
#include <gtest/gtest.h>

#include "log.h"
#include "nbclient.h"
#include "nbhttp.h"
#include "quote.h"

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

}  // namespace
}  // namespace skarnwell
