// Shell completion: with SKARNWELL_COMPLETE set, the command lists the
// candidates for the word being typed instead of running. The bash script
// asks for every word; the zsh and fish scripts, written from the option
// table at build time, ask only for the libvirt URIs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/optable.h"

namespace skarnwell {

inline constexpr const char* kCompleteEnv = "SKARNWELL_COMPLETE";

// What the shells offer for an option's value.
enum class ValueCompletion {
  None,         // nothing: the value is the operator's to type
  Files,        // file names
  LibvirtUris,  // the URIs of the local libvirt daemons
};
ValueCompletion valueCompletion(const OptionSpec& opt);

// The candidates for the last of words, which are the command line after the
// program name up to the word being completed (no words: an empty one).
// Option names are offered, a long option that takes a value with its "=",
// and libvirt URIs for a value attached to --libvirt-uri or -l: defaultUri
// (LIBVIRT_DEFAULT_URI) first when it is not empty, then the local daemons'.
// Any other value, a word after "--" or a leftover word gets none, so that
// the shell's own completion (file names) applies.
std::vector<std::string> completionCandidates(const std::vector<std::string>& words,
                                              std::string_view defaultUri = {});

// When SKARNWELL_COMPLETE exists: prints the candidates for argv's words, one
// a line, when it names bash, zsh or fish (an error message otherwise) and
// returns the exit status. Nothing is parsed, checked or fetched. nullopt
// when the variable does not exist.
std::optional<int> completeIfAsked(int argc, char** argv);

}  // namespace skarnwell
