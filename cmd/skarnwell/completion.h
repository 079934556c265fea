// Shell completion: with SKARNWELL_COMPLETE set, the command lists the
// candidates for the word being typed instead of running.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skarnwell {

inline constexpr const char* kCompleteEnv = "SKARNWELL_COMPLETE";

// The candidates for the last of words, which are the command line after the
// program name up to the word being completed (no words: an empty one).
// Only option names are offered: a value, a word after "--" or any other
// leftover word gets none, so that the shell's own completion (file names)
// applies. A long option that takes a value is offered with its "=".
std::vector<std::string> completionCandidates(const std::vector<std::string>& words);

// When SKARNWELL_COMPLETE exists: prints the candidates for argv's words, one
// a line, when it says "bash" (an error message otherwise) and returns the
// exit status. Nothing is parsed, checked or fetched. nullopt when the
// variable does not exist.
std::optional<int> completeIfAsked(int argc, char** argv);

}  // namespace skarnwell
