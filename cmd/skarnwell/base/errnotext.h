// The texts of errno values, and the errors of failed system calls.
#pragma once

#include <string>
#include <string_view>

#include "base/errs.h"

namespace skarnwell {

// How an errno text is to begin: as the system words it, a sentence of its
// own ("Permission denied"; "Unknown error 1234" for a value it does not
// know), or continuing a message, in lower case ("permission denied";
// "errno 1234").
enum class ErrnoStyle { Sentence, Continued };

// The system's text for an errno value, in the C locale.
std::string errnoText(int err, ErrnoStyle style = ErrnoStyle::Sentence);

// "op path: text of err", e.g. "mkdir /a/b: not a directory"; without a
// path, "op: text of err".
Error sysError(std::string_view op, std::string_view path, int err);

}  // namespace skarnwell
