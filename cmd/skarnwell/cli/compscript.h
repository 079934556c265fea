// The zsh and fish completion scripts, written from the option table at build
// time (skarnwell-docgen), so that they know exactly the options the parser
// takes: short and long names, which take a value and how, and what each
// does. Both ask the program (SKARNWELL_COMPLETE) for the libvirt URIs, as
// the bash script asks it for every word.
#pragma once

#include <string>

namespace skarnwell {

// The zsh completion function, installed as _skarnwell in a directory of
// $fpath (compinit picks it up by its #compdef line).
std::string zshCompletion();

// The fish completions, installed as skarnwell.fish where fish loads them
// the first time skarnwell is completed.
std::string fishCompletion();

}  // namespace skarnwell
