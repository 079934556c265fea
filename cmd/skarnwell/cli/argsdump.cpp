#include "cli/argsdump.h"

#include <fmt/format.h>

#include <string_view>

#include "base/quote.h"
#include "cli/optable.h"
#include "netbox/secrets.h"

namespace skarnwell {
namespace {

// How a field shows: true or false, a number, quoted text ("***" for a
// password in a URI), or <nil> when absent; a secret only as present.
struct Shown {
  const Args& a;
  bool uri = false;
  bool secret = false;

  std::string text(const std::string& s) const {
    return quoteText(uri ? maskUrlValue(s, a.NbToken.value_or("")) : s);
  }

  std::string operator()(std::monostate) const { return "<nil>"; }
  std::string operator()(bool Args::*f) const { return a.*f ? "true" : "false"; }
  std::string operator()(std::string Args::*f) const { return text(a.*f); }
  std::string operator()(std::optional<std::string> Args::*f) const {
    const auto& v = a.*f;
    if (!v) return "<nil>";
    return secret ? "(present, withheld)" : text(*v);
  }
  template <class N>
  std::string operator()(std::optional<N> Args::*f) const {
    const auto& v = a.*f;
    return v ? fmt::format("{}", *v) : "<nil>";
  }
};

// A field that validation checks as a URI holds one.
bool holdsUri(const OptionSpec& o) {
  return o.rule == Rule::UriOrEmpty || o.rule == Rule::UriIfPresent;
}

void field(std::string& out, std::string_view name, const std::string& value) {
  out += fmt::format("  {}: {},\n", name, value);
}

}  // namespace

std::string dumpArgs(const Args& a) {
  std::string out = "(main.Args) {\n";
  for (const OptionSpec& o : optionTable()) {
    field(out, o.field, std::visit(Shown{a, holdsUri(o), isSecret(o)}, o.target));
  }
  for (const EnvSetting& s : envSettings()) field(out, s.field, Shown{a}(s.target));
  out += "}\n";
  return out;
}

}  // namespace skarnwell
