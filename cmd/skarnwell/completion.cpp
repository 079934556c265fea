#include "completion.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <span>

#include "console.h"
#include "exitcodes.h"
#include "optable.h"
#include "writeall.h"

namespace skarnwell {
namespace {

// Whether a word, as an option, leaves its value to the next word: a long
// option without "=", or a group of switches ending in such a letter.
bool wantsNextWord(std::string_view w) {
  if (w.size() > 2 && w.starts_with("--") && w[2] != '-') {
    if (w.find('=') != std::string_view::npos) return false;
    const OptionSpec* opt = findLong(w.substr(2));
    return opt != nullptr && opt->arity == Arity::Required;
  }
  if (w.size() < 2 || w[0] != '-' || w[1] == '-') return false;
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
    if (w == "--") return false;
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

}  // namespace

std::vector<std::string> completionCandidates(const std::vector<std::string>& words) {
  const std::string_view cur = words.empty() ? std::string_view() : words.back();
  std::span<const std::string> before(words);
  if (!words.empty()) before = before.first(words.size() - 1);
  if (!optionSlot(before)) return {};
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
  if (std::string_view(shell) != "bash") {
    const std::string msg =
        fmt::format("{}: unsupported shell \"{}\" (supported: bash)\n", kCompleteEnv, shell);
    (void)writeAll(STDERR_FILENO, msg);
    return kExitUsage;
  }
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  std::string out;
  for (const std::string& c : completionCandidates(words)) out += c + "\n";
  writeStdout(out);
  return kExitOk;
}

}  // namespace skarnwell
