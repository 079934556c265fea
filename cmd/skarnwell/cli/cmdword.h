// How a word of the command line reads. The parser and the shell completion
// both go by it, so that they agree on what is an option.
#pragma once

#include <string_view>

namespace skarnwell {

enum class WordKind {
  EndOfOptions,  // "--": every word after it is left over
  LongOption,    // "--name" or "--name=value"
  ShortGroup,    // letters after one dash: "-ad", "-s5", "-s=5"
  Plain,         // anything else: a value, a leftover word, "-", "---x"
};

inline WordKind wordKind(std::string_view w) {
  if (w == "--") return WordKind::EndOfOptions;
  if (w.size() > 2 && w.starts_with("--") && w[2] != '-') return WordKind::LongOption;
  if (w.size() > 1 && w[0] == '-' && w[1] != '-') return WordKind::ShortGroup;
  return WordKind::Plain;
}

}  // namespace skarnwell
