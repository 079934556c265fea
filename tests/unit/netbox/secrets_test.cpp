// The token's way: its header, the redirects it may follow, and the texts it
// and the passwords of URLs are kept out of.
#include "netbox/secrets.h"

#include <gtest/gtest.h>

namespace skarnwell {
namespace {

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

// A URL typed as an option's value: a password whose "/", "?", "#" or blank
// ends the authority by the grammar is hidden all the same, up to the last "@".
TEST(NbSecrets, MaskedInAUrlValue) {
  struct Case {
    const char* value;
    const char* shown;
  } cases[] = {
      {"https://user:pa/ss@nb.example/api/", "https://user:***@nb.example/api/"},
      {"https://user:pa?s#s@nb.example/api/", "https://user:***@nb.example/api/"},
      {"https://user:12#34@nb.example/api/", "https://user:***@nb.example/api/"},
      {"https://user:pa ss@nb.example/api/", "https://user:***@nb.example/api/"},
      {"qemu+ssh://root:p/w@hv/system", "qemu+ssh://root:***@hv/system"},
      // As a text is masked: the userinfo by the grammar wins.
      {"https://user:pw@nb.example/a@b", "https://user:***@nb.example/a@b"},
      {"qemu+ssh://root@hv:22/system?keyfile=/k@x", "qemu+ssh://root@hv:22/system?keyfile=/k@x"},
      // libcurl reads a user and password without the two slashes too.
      {"http:/u:pw@h/", "http:/u:***@h/"},
      {"HTTPS:u:pw@h/", "HTTPS:u:***@h/"},
      {"http:\\\\u:pw@h/", "http:\\\\u:***@h/"},
      {"test:///u:pw@h", "test:///u:***@h"},
      // Nothing to hide.
      {"https://nb.example/api/", "https://nb.example/api/"},
      {"https://nb.example:8443/api/", "https://nb.example:8443/api/"},
      {"qemu:///system", "qemu:///system"},
      {"user:pw@host", "user:pw@host"},
      {"://@:", "://@:"},
      // Ambiguous: a port, then an "@" in the path; hidden rather than shown.
      {"https://nb.example:8443/a@b", "https://nb.example:***@b"},
  };
  for (const auto& c : cases) EXPECT_EQ(maskUrlValue(c.value), c.shown) << c.value;
}

}  // namespace
}  // namespace skarnwell
