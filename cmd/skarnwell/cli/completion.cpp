#include "cli/completion.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>

#include "base/exitcodes.h"
#include "base/writeall.h"
#include "cli/cmdword.h"
#include "term/console.h"

namespace skarnwell {
namespace {

constexpr std::array<std::string_view, 3> kShells{"bash", "zsh", "fish"};

// The local daemons, offered for --libvirt-uri after LIBVIRT_DEFAULT_URI.
constexpr std::array<std::string_view, 3> kLocalLibvirtUris{"qemu:///system", "qemu:///session",
                                                            "network:///system"};

// Whether a word, as an option, leaves its value to the next word: a long
// option without "=", or a group of switches ending in such a letter.
bool wantsNextWord(std::string_view w) {
  const WordKind kind = wordKind(w);
  if (kind == WordKind::LongOption) {
    if (w.find('=') != std::string_view::npos) return false;
    const OptionSpec* opt = findLong(w.substr(2));
    return opt != nullptr && opt->arity == Arity::Required;
  }
  if (kind != WordKind::ShortGroup) return false;
  for (size_t j = 1; j < w.size(); ++j) {
    const OptionSpec* opt = findShort(w[j]);
    if (opt == nullptr) return false;
    if (opt->arity != Arity::None) return j + 1 == w.size() && opt->arity == Arity::Required;
    if (j + 1 < w.size() && w[j + 1] == '=') return false;
  }
  return false;
}

// Whether the word after these ones can be an option.
bool optionSlot(std::span<const std::string> before) {
  bool value = false;
  for (const std::string& w : before) {
    if (value) {
      value = false;
      continue;
    }
    if (wordKind(w) == WordKind::EndOfOptions) return false;
    value = wantsNextWord(w);
  }
  return !value;
}

// The forms of an option as offered: "-x", then the long name, with "=" when
// it takes a value and also bare when a bare one means something.
std::vector<std::string> forms(const OptionSpec& o) {
  std::vector<std::string> out{std::string{'-', o.shortName}};
  const std::string name = "--" + std::string(o.longName);
  if (o.arity == Arity::None || (o.arity == Arity::Optional && o.bareValue)) out.push_back(name);
  if (o.arity != Arity::None) out.push_back(name + "=");
  return out;
}

// An option with its value in the same word ("--name=V", "-xV", "-x=V"; only
// the first letter of a group takes a value) and where the value starts.
struct Attached {
  const OptionSpec* opt;
  size_t at;
};

std::optional<Attached> attachedValue(std::string_view w) {
  const WordKind kind = wordKind(w);
  if (kind == WordKind::LongOption) {
    const size_t eq = w.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const OptionSpec* opt = findLong(w.substr(2, eq - 2));
    if (opt == nullptr || opt->arity == Arity::None) return std::nullopt;
    return Attached{opt, eq + 1};
  }
  if (kind != WordKind::ShortGroup || w.size() < 3) return std::nullopt;
  const OptionSpec* opt = findShort(w[1]);
  if (opt == nullptr || opt->arity == Arity::None) return std::nullopt;
  return Attached{opt, w[2] == '=' ? size_t{3} : size_t{2}};
}

// The libvirt URIs that begin with the value typed so far, each after the
// option part of the word.
std::vector<std::string> uriCandidates(std::string_view word, size_t at,
                                       std::string_view defaultUri) {
  std::vector<std::string_view> uris;
  if (!defaultUri.empty()) uris.push_back(defaultUri);
  for (std::string_view u : kLocalLibvirtUris) {
    if (u != defaultUri) uris.push_back(u);
  }
  std::vector<std::string> out;
  for (std::string_view u : uris) {
    if (u.starts_with(word.substr(at))) out.push_back(std::string(word.substr(0, at)) += u);
  }
  return out;
}

}  // namespace

ValueCompletion valueCompletion(const OptionSpec& opt) {
  if (opt.target == FieldRef(&Args::OutFile) || opt.target == FieldRef(&Args::TokenFile)) {
    return ValueCompletion::Files;
  }
  if (opt.target == FieldRef(&Args::LvUri)) return ValueCompletion::LibvirtUris;
  return ValueCompletion::None;
}

std::vector<std::string> completionCandidates(const std::vector<std::string>& words,
                                              std::string_view defaultUri) {
  const std::string_view cur = words.empty() ? std::string_view() : words.back();
  std::span<const std::string> before(words);
  if (!words.empty()) before = before.first(words.size() - 1);
  if (!optionSlot(before)) return {};
  if (const auto value = attachedValue(cur);
      value && valueCompletion(*value->opt) == ValueCompletion::LibvirtUris) {
    return uriCandidates(cur, value->at, defaultUri);
  }
  if (!(cur.empty() || cur[0] == '-') || cur.find('=') != std::string_view::npos) return {};

  std::vector<std::string> out;
  auto offer = [&](const OptionSpec& o) {
    for (std::string& f : forms(o)) {
      if (f.starts_with(cur)) out.push_back(std::move(f));
    }
  };
  for (const OptionSpec& o : optionTable()) offer(o);
  offer(helpOption());
  return out;
}

std::optional<int> completeIfAsked(int argc, char** argv) {
  const char* shell = std::getenv(kCompleteEnv);
  if (shell == nullptr) return std::nullopt;
  if (std::find(kShells.begin(), kShells.end(), shell) == kShells.end()) {
    const std::string msg = fmt::format("{}: unsupported shell \"{}\" (supported: {})\n",
                                        kCompleteEnv, shell, fmt::join(kShells, ", "));
    (void)writeAll(STDERR_FILENO, msg);
    return kExitUsage;
  }
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  const char* defaultUri = std::getenv("LIBVIRT_DEFAULT_URI");
  std::string out;
  for (const std::string& c : completionCandidates(words, defaultUri ? defaultUri : "")) {
    out += c + "\n";
  }
  writeStdout(out);
  return kExitOk;
}

}  // namespace skarnwell
