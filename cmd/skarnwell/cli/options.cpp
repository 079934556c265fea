// The option parser: one pass over the command line, then the environment
// and the built-in defaults for every option the command line left unset.
#include "cli/options.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "cli/cmdword.h"
#include "cli/help.h"
#include "cli/optable.h"
#include "cli/optvalue.h"
#include "netbox/secrets.h"

namespace skarnwell {
namespace {

using Outcome = std::expected<void, ParseStop>;

std::unexpected<ParseStop> stop(std::string message) {
  return std::unexpected(ParseStop{false, std::move(message)});
}

// The bytes of the UTF-8 character that begins w, for naming an unknown letter.
std::string_view firstChar(std::string_view w) {
  const auto lead = static_cast<unsigned char>(w[0]);
  size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return w.substr(0, std::min(n, w.size()));
}

std::string invalidArgument(const OptionSpec& opt, const Error& why) {
  return fmt::format("invalid argument for flag `{}' (expected {}): {}", flagLabel(opt),
                     kindName(valueKind(opt)), why.text);
}

template <class T>
Status storeNumber(std::optional<T>& field, const Result<T>& v) {
  if (!v) return std::unexpected(v.error());
  field = *v;
  return {};
}

// Converts text into the option's field (switches take the environment's forms).
Status store(Args& args, const OptionSpec& opt, std::string_view text) {
  struct Store {
    Args& a;
    std::string_view text;
    Status operator()(std::monostate) const { return {}; }
    Status operator()(bool Args::*f) const {
      auto v = parseEnvSwitch(text);
      if (!v) return std::unexpected(v.error());
      a.*f = *v;
      return {};
    }
    Status operator()(std::string Args::*f) const {
      a.*f = std::string(text);
      return {};
    }
    Status operator()(std::optional<std::string> Args::*f) const {
      a.*f = std::string(text);
      return {};
    }
    Status operator()(std::optional<uint64_t> Args::*f) const {
      return storeNumber(a.*f, parseUnsigned(text));
    }
    Status operator()(std::optional<int64_t> Args::*f) const {
      return storeNumber(a.*f, parseSigned(text));
    }
  };
  auto ok = std::visit(Store{args, text}, opt.target);
  if (!ok) return fail(invalidArgument(opt, ok.error()));
  return {};
}

// A word the run ignores, and the optional-value option given bare just
// before it, if any (the user most likely meant it as that option's value).
struct Leftover {
  std::string_view word;
  const OptionSpec* after = nullptr;
};

std::string attachedForms(const OptionSpec& opt) {
  return fmt::format("-{}{} or --{}={}", opt.shortName, opt.placeholder, opt.longName,
                     opt.placeholder);
}

// "warning: ignoring extra argument `net.xml' (an option's optional value
// must be attached: -oPATH or --outfile=PATH)"; empty without leftovers.
std::string leftoverWarning(const std::vector<Leftover>& leftovers, std::string_view token) {
  if (leftovers.empty()) return {};
  std::string out = leftovers.size() == 1 ? "warning: ignoring extra argument "
                                          : "warning: ignoring extra arguments ";
  std::vector<const OptionSpec*> hinted;
  for (const Leftover& l : leftovers) {
    if (&l != &leftovers.front()) out += ", ";
    // A word after the token option is most likely the token itself.
    if (l.after != nullptr && isSecret(*l.after)) {
      out += fmt::format("[the word after -{}, withheld]", l.after->shortName);
    } else {
      out += fmt::format("`{}'", maskUrlValue(l.word, token));
    }
    if (l.after != nullptr && std::find(hinted.begin(), hinted.end(), l.after) == hinted.end()) {
      hinted.push_back(l.after);
    }
  }
  for (const OptionSpec* opt : hinted) {
    out += opt == hinted.front() ? " (an option's optional value must be attached: " : "; ";
    out += attachedForms(*opt);
  }
  if (!hinted.empty()) out.push_back(')');
  return out;
}

class CommandLine {
 public:
  CommandLine(const std::vector<std::string>& words, std::string_view progName, unsigned termWidth)
      : words_(words), progName_(progName), termWidth_(termWidth) {}

  // Reads every word; fills args_ and given_ for what the command line sets.
  Outcome parse() {
    for (i_ = 0; i_ < words_.size(); ++i_) {
      const std::string_view w = words_[i_];
      const WordKind kind = wordKind(w);
      if (kind == WordKind::EndOfOptions) {  // the rest are leftover words
        for (++i_; i_ < words_.size(); ++i_) leftovers_.push_back({words_[i_]});
        break;
      }
      Outcome ok;
      if (kind == WordKind::LongOption) {
        ok = longOption(w.substr(2));
      } else if (kind == WordKind::ShortGroup) {
        ok = shortGroup(w);
      } else {  // a leftover word, accepted and ignored
        const bool afterBare = bareOptional_ != nullptr && bareAt_ + 1 == i_;
        leftovers_.push_back({w, afterBare ? bareOptional_ : nullptr});
      }
      if (!ok) return ok;
    }
    return {};
  }

  Args& args() { return args_; }
  const std::vector<Leftover>& leftovers() const { return leftovers_; }
  bool given(const OptionSpec& opt) const { return given_[&opt - optionTable().data()]; }

 private:
  Outcome longOption(std::string_view body) {
    const auto eq = body.find('=');
    const std::string_view name = body.substr(0, eq);
    const OptionSpec* opt = findLong(name);
    if (opt == nullptr) return stop(fmt::format("unknown flag `{}'", name));
    if (eq == std::string_view::npos) return withoutValue(*opt);
    return withValue(*opt, body.substr(eq + 1));
  }

  Outcome shortGroup(std::string_view w) {
    for (size_t j = 1; j < w.size(); ++j) {
      const OptionSpec* opt = findShort(w[j]);
      if (opt == nullptr) return stop(fmt::format("unknown flag `{}'", firstChar(w.substr(j))));
      const std::string_view rest = w.substr(j + 1);
      if (opt->arity == Arity::None) {
        if (rest.starts_with('=')) return withValue(*opt, rest.substr(1));
        if (auto ok = withoutValue(*opt); !ok) return ok;
        continue;
      }
      // Only the first letter of a word can have its value attached.
      if (rest.empty()) return withoutValue(*opt);
      if (j > 1) return stop(fmt::format("expected argument for flag `{}'", flagLabel(*opt)));
      return withValue(*opt, rest.starts_with('=') ? rest.substr(1) : rest);
    }
    return {};
  }

  // The option given with no value in its own word.
  Outcome withoutValue(const OptionSpec& opt) {
    if (&opt == &helpOption()) {
      return std::unexpected(ParseStop{true, helpText(progName_, termWidth_)});
    }
    switch (opt.arity) {
      case Arity::None:
        return set(opt, "true");
      case Arity::Optional:
        bareOptional_ = &opt;
        bareAt_ = i_;
        return opt.bareValue ? set(opt, *opt.bareValue) : Outcome{};
      case Arity::Required:
        return nextWord(opt);
    }
    return {};
  }

  Outcome nextWord(const OptionSpec& opt) {
    const std::string label = flagLabel(opt);
    if (i_ + 1 >= words_.size()) return stop(fmt::format("expected argument for flag `{}'", label));
    const std::string_view next = words_[i_ + 1];
    switch (wordKind(next)) {
      case WordKind::EndOfOptions:
        return stop(
            fmt::format("expected argument for flag `{}', but got double dash `--'", label));
      case WordKind::LongOption:
      case WordKind::ShortGroup:
        return stop(
            fmt::format("expected argument for flag `{}', but got option `{}'", label, next));
      case WordKind::Plain:
        break;
    }
    ++i_;
    return withValue(opt, next);
  }

  // A value written on the command line; a leading double quote means a quoted string.
  Outcome withValue(const OptionSpec& opt, std::string_view raw) {
    if (opt.arity == Arity::None) {
      return stop(fmt::format("bool flag `{}' cannot have an argument", flagLabel(opt)));
    }
    if (!raw.starts_with('"')) return set(opt, raw);
    auto text = unquote(raw);
    if (!text) return stop(invalidArgument(opt, text.error()));
    return set(opt, *text);
  }

  Outcome set(const OptionSpec& opt, std::string_view text) {
    if (auto ok = store(args_, opt, text); !ok) return stop(std::move(ok.error().text));
    given_[&opt - optionTable().data()] = true;
    return {};
  }

  const std::vector<std::string>& words_;
  std::string_view progName_;
  unsigned termWidth_;
  size_t i_ = 0;
  const OptionSpec* bareOptional_ = nullptr;  // the last one given bare, in word bareAt_
  size_t bareAt_ = 0;
  std::vector<Leftover> leftovers_;
  Args args_;
  std::vector<bool> given_ = std::vector<bool>(optionTable().size(), false);
};

}  // namespace

EnvLookup processEnv() {
  return [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
}

std::expected<Args, ParseStop> parseArgs(const std::vector<std::string>& words,
                                         const EnvLookup& env, std::string_view progName,
                                         unsigned termWidth, std::string* warning) {
  CommandLine cl(words, progName, termWidth);
  if (auto ok = cl.parse(); !ok) return std::unexpected(std::move(ok.error()));
  Args& args = cl.args();
  for (const OptionSpec& o : optionTable()) {
    if (cl.given(o)) continue;
    // The setting's other form on the command line overrides this one's
    // environment variable as well.
    if (const OptionSpec* other = otherForm(o); other != nullptr && cl.given(*other)) continue;
    std::optional<std::string> value;
    if (!o.envVar.empty()) value = env(std::string(o.envVar).c_str());
    if (value) {
      if (auto ok = store(args, o, *value); !ok) return stop(std::move(ok.error().text));
    } else if (o.defaultValue) {
      (void)store(args, o, *o.defaultValue);  // text defaults always convert
    }
  }
  for (const EnvSetting& s : envSettings()) args.*s.target = env(std::string(s.envVar).c_str());
  if (warning != nullptr) *warning = leftoverWarning(cl.leftovers(), args.NbToken.value_or(""));
  return std::move(args);
}

}  // namespace skarnwell
