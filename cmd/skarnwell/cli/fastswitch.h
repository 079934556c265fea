// The switch of fast NetBox reads that an operator can set through the
// environment (not an option): SKARNWELL_FAST.
#pragma once

#include <string_view>

#include "base/errs.h"

namespace skarnwell {

inline constexpr char kFastVar[] = "SKARNWELL_FAST";

// A switch as the environment's switches are read (1 t T TRUE true True, 0 f
// F FALSE false False, empty: on); anything else is an error in the style of
// the option parser's invalid-argument messages.
Result<bool> parseFast(std::string_view text);

// The same check as an environment row's rule (optable.h): 1 for on, 0 for off.
Result<unsigned> parseFastSetting(std::string_view text);

}  // namespace skarnwell
