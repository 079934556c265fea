// Indenting multi-line free text for the tenant listing.
#include "term/prefixfmt.h"

#include "base/trimspace.h"

namespace skarnwell {

std::string prefixFmt(std::string_view s, std::string_view prefix, bool leading) {
  std::string text(trimSpace(s));
  std::string unified;
  unified.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    unified.push_back(text[i]);
  }
  std::string out;
  out.reserve(unified.size() + prefix.size() * 4);
  std::string_view rest(unified);
  for (bool first = true;; first = false) {
    auto nl = rest.find('\n');
    if (!first) out.push_back('\n');
    if (!first || leading) out += prefix;
    out += trimSpace(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return out;
}

}  // namespace skarnwell
