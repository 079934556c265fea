// The URI rule: request targets with or without a scheme, and what is refused.
#include <gtest/gtest.h>

#include <string>

#include "netbox/uri.h"

namespace {

using skarnwell::isUri;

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
