// The URL and query text: the API root, the query's encoding, the URL a
// request goes to, its host and its key, and the "uri" rule on the same
// grammar.
#include "netbox/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "netbox/nbclient.h"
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

TEST(NbRedirect, HostOfAUrl) {
  EXPECT_EQ(urlHost("https://NB.Example:8443/api/?x=1"), "nb.example");
  EXPECT_EQ(urlHost("http://127.0.0.1:80/"), "127.0.0.1");
  EXPECT_EQ(urlHost("not a url"), "");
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

// The pieces the other functions share: the scheme rule, the end of an
// authority (in a request target, or in a line of text where quotes and
// blanks set a URL off) and the userinfo before its last "@".
TEST(Url, SchemeAuthorityAndUserinfo) {
  struct SchemeCase {
    const char* url;
    const char* scheme;
  } schemes[] = {
      {"https://x", "https"},
      {"qemu+ssh://h/", "qemu+ssh"},
      {"a1.-+:", "a1.-+"},
      {"x:", "x"},
      {"1http://x", ""},
      {"-x:", ""},
      {"ht tp://x", ""},
      {"https", ""},
      {":x", ""},
      {"", ""},
      {"/a:b", ""},
      {"h\xc3\xa4:", ""},
  };
  for (const auto& c : schemes) EXPECT_EQ(urlScheme(c.url), c.scheme) << c.url;

  struct EndCase {
    const char* text;
    size_t target, inText;  // where the authority from 0 ends
  } ends[] = {
      {"u:p@h:1/x", 7, 7},  {"h?q", 1, 1},   {"h#f", 1, 1},      {"h", 1, 1},
      {"a\\b/", 3, 1},      {"h\"x/", 3, 1}, {"h'x/", 3, 1},     {"h<x>/", 4, 1},
      {"h`x/", 3, 1},       {"h x/", 3, 1},  {"h\x7fx/", 3, 1},  {"h\x01x/", 3, 1},
      {"h\xc3\xa4/", 3, 3}, {"", 0, 0},      {"[::1]:8/", 7, 7},
  };
  for (const auto& c : ends) {
    EXPECT_EQ(authorityEnd(c.text, 0), c.target) << c.text;
    EXPECT_EQ(authorityEnd(c.text, 0, true), c.inText) << c.text;
  }
  EXPECT_EQ(authorityEnd("x://h/p", 4), 5u);

  EXPECT_EQ(userinfoOf("u:p@h"), std::optional<std::string_view>("u:p"));
  EXPECT_EQ(userinfoOf("a@b@h"), std::optional<std::string_view>("a@b"));
  EXPECT_EQ(userinfoOf("@h"), std::optional<std::string_view>(""));
  EXPECT_EQ(userinfoOf("h:1"), std::nullopt);
}

TEST(Uri, AcceptsRequestTargets) {
  for (std::string ok : {
           "https://netbox.example.org/",
           "https://netbox.example.org",
           "http://10.0.0.1:8080/api?x=1&y=%2F",
           "https://user:pa%20ss@host.example:443/p",
           "https://[::1]:8443/",
           "https://[fe80::1%25eth0]/",
           "http://[2001:db8::7]",
           "http://host:/",
           "https://b\xc3\xbc"
           "cher.example/",
           "qemu:///system",
           "qemu+ssh://root@kvm1.example/system?keyfile=/k",
           "test:///default",
           "mailto:ops@example.org",
           "x:",
           "/api",
           "/",
           "//not/an/authority",
           "/p/\xc3\xa9/[x]",
           "https://host/#frag ment\x01",
       }) {
    EXPECT_TRUE(isUri(ok)) << ok;
  }
}

TEST(Uri, RefusesEverythingElse) {
  for (std::string bad : {
           "",
           "#frag",
           "netbox.example.org",
           "api/v1",
           "1http://host/",
           "-x://host/",
           ":no-scheme",
           "ht tp://host/",
           "https://host/a b",
           "https://host/\x7f",
           "https://host/\t",
           "https://host/%zz",
           "https://host/%4",
           "https://host/%",
           "https://host:port/",
           "https://host:80:81/",
           "https://[::1/",
           "https://[::1]x/",
           "https://[not-ipv6]/",
           "https://[fe80::1%eth0]/",
           "https://[fe80::1%25]/",
           "https://ho<st/",
           "https://us er@host/",
           "https://a@b@c/",
       }) {
    EXPECT_FALSE(isUri(bad)) << bad;
  }
}

}  // namespace
}  // namespace skarnwell
