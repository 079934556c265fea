// The token's way: the header that carries it, where a redirect may take it,
// and the texts it and the passwords of URLs are kept out of.
#pragma once

#include <string>
#include <string_view>

namespace skarnwell {

// The Authorization header line for a token, sent exactly as given: scheme
// "Bearer" for a NetBox v2 token (beginning with "nbt_", blanks before it
// aside), "Token" for any other.
std::string authorizationHeader(std::string_view token);

// Whether a redirect from fromHost to toHost may carry the Authorization
// header: the same host or, for a DNS name, one of its subdomains.
bool authMayFollow(std::string_view fromHost, std::string_view toHost);

// What stands against sending the token on from one absolute URL to another:
// nothing, another host (neither the same host nor one of its subdomains),
// or a step down from https to plain http.
enum class TokenRisk { None, OtherHost, PlainHttp };
TokenRisk tokenRisk(std::string_view fromUrl, std::string_view toUrl);

// A text as lines and error texts may show it: the token (when not blank;
// blanks around it aside) and the password of every URL in the text
// ("scheme://user:password@host") become "***".
std::string maskSecrets(std::string_view text, std::string_view token);

// A text that is one URL, as an option's value or a link (its authority
// where libcurl finds it, after the scheme and any slashes): the
// password of its userinfo becomes "***" (a blank in it included, since a
// value is no text of words), and, where the URL has no userinfo by the URI
// grammar but holds an "@" after a ":" (a password with "/", "?" or "#",
// which end the authority early), everything from that ":" to the last "@"
// does: such a URL is shown with more hidden rather than with a password the
// user typed. Then it is masked as maskSecrets masks a text, the token with
// it. Every URL shown alone (a request's URL, a link, a redirect's target)
// is masked so, since a quote or a blank ends no such URL.
std::string maskUrlValue(std::string_view value, std::string_view token = {});

}  // namespace skarnwell
