// The texts of errno values.
#pragma once

#include <string>

namespace skarnwell {

// How an errno text is to begin: as the system words it, a sentence of its
// own ("Permission denied"; "Unknown error 1234" for a value it does not
// know), or continuing a message, in lower case ("permission denied";
// "errno 1234").
enum class ErrnoStyle { Sentence, Continued };

// The system's text for an errno value, in the C locale.
std::string errnoText(int err, ErrnoStyle style = ErrnoStyle::Sentence);

}  // namespace skarnwell
