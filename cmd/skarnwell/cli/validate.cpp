// The checks of a complete Args record, driven by the rule column of the
// option table.
#include "cli/validate.h"

#include <fmt/format.h>

#include "cli/optable.h"
#include "netbox/url.h"

namespace skarnwell {
namespace {

// The text of a text field, or nullopt when it is absent.
std::optional<std::string_view> textOf(const Args& args, const OptionSpec& opt) {
  if (auto* f = std::get_if<std::string Args::*>(&opt.target)) return args.*(*f);
  if (auto* f = std::get_if<std::optional<std::string> Args::*>(&opt.target)) {
    const auto& v = args.*(*f);
    if (v) return std::string_view(*v);
  }
  return std::nullopt;
}

bool switchedOn(const Args& args, const OptionSpec& opt) {
  auto* f = std::get_if<bool Args::*>(&opt.target);
  return f != nullptr && args.*(*f);
}

// Whether the other form of the option's setting has a value.
bool otherFormPresent(const Args& args, const OptionSpec& opt) {
  const OptionSpec* other = otherForm(opt);
  return other != nullptr && textOf(args, *other).has_value();
}

// The tag of the failed rule, or nullptr when the field passes.
const char* failedTag(const Args& args, const OptionSpec& opt) {
  const std::optional<std::string_view> value = textOf(args, opt);
  switch (opt.rule) {
    case Rule::None:
      return nullptr;
    case Rule::UriOrEmpty:
      return value && !value->empty() && !isUri(*value) ? "uri" : nullptr;
    case Rule::Required:
      return value || otherFormPresent(args, opt) ? nullptr : "required";
    case Rule::UriIfPresent:
      return value && !isUri(*value) ? "uri" : nullptr;
    case Rule::OnlyWithLvUri:
      return switchedOn(args, opt) && !args.LvUri ? "excluded_without" : nullptr;
    case Rule::OneForm:
      return value && otherFormPresent(args, opt) ? "excluded_with" : nullptr;
  }
  return nullptr;
}

std::chrono::seconds secondsOr(const std::optional<std::string>& text,
                               Result<unsigned> (*parse)(std::string_view), unsigned fallback) {
  if (!text) return std::chrono::seconds(fallback);
  return std::chrono::seconds(parse(*text).value_or(fallback));
}

}  // namespace

Status validateArgs(const Args& args) {
  std::string report;
  for (const OptionSpec& o : optionTable()) {
    const char* tag = failedTag(args, o);
    if (tag == nullptr) continue;
    if (!report.empty()) report.push_back('\n');
    report += fmt::format(
        "Key: 'Args.{0}' Error:Field validation for '{0}' failed on the '{1}' tag", o.field, tag);
  }
  for (const EnvSetting& s : envSettings()) {
    const std::optional<std::string>& value = args.*s.target;
    if (!value) continue;
    if (auto n = s.parse(*value); !n) {
      if (!report.empty()) report.push_back('\n');
      report += n.error().text;
    }
  }
  if (report.empty()) return {};
  return fail(std::move(report));
}

LvBounds lvBoundsOf(const Args& args) {
  return LvBounds{secondsOr(args.LvTimeout, parseLvTimeout, kDefaultLvTimeout),
                  secondsOr(args.LockWait, parseLockWait, kDefaultLockWait)};
}

}  // namespace skarnwell
