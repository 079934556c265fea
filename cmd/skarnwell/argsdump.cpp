/*
 * Renders the options record as a multi-line text, one "name: value," line per field between an
 * opening and a closing brace. dumpArgs pairs each field with a small formatter that quotes text,
 * masks a URI first or prints a number, and optionalText puts these to work on fields that may be
 * absent. Of the token, only its presence reaches the output.
 */
#include "argsdump.h"

#include <fmt/format.h>

#include <string_view>

#include "nbhttp.h"
#include "quote.h"

namespace skarnwell {
namespace {

// show runs only when v holds a value; the <nil> of an absent one has no quotes, which tells it
// from a text that reads "<nil>".
template <class T, class F>
std::string optionalText(const std::optional<T>& v, F show) {
  return v ? show(*v) : std::string("<nil>");
}

}  // namespace

std::string dumpArgs(const Args& a) {
  auto str = [](const std::string& s) { return quoteText(s); };
  // A password in a URI shows as "***".
  auto uri = [](const std::string& s) { return quoteText(maskSecrets(s, {})); };
  auto num = [](auto n) { return fmt::format("{}", n); };
  std::string out = "(main.Args) {\n";
  auto field = [&out](std::string_view name, const std::string& value) {
    out += fmt::format("  {}: {},\n", name, value);
  };
  field("Version", a.Version ? "true" : "false");
  field("DetailVersion", a.DetailVersion ? "true" : "false");
  field("DoDebug", a.DoDebug ? "true" : "false");
  field("NbUri", uri(a.NbUri));
  field("NbToken", a.NbToken ? "(present, withheld)" : "<nil>");
  field("NbActiveOnly", a.NbActiveOnly ? "true" : "false");
  field("SiteID", optionalText(a.SiteID, num));
  field("TenantID", optionalText(a.TenantID, num));
  field("PubCloudOnly", a.PubCloudOnly ? "true" : "false");
  field("LvUri", optionalText(a.LvUri, uri));
  field("Diff", a.Diff ? "true" : "false");
  field("LvName", optionalText(a.LvName, str));
  field("LvBridgeIface", quoteText(a.LvBridgeIface));
  field("OutFile", optionalText(a.OutFile, str));
  field("PageSize", optionalText(a.PageSize, str));
  out += "}\n";
  return out;
}

}  // namespace skarnwell
