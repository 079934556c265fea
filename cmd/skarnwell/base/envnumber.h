// The whole numbers that operators set through the environment alone (the
// page size, the libvirt bounds): one rule and one error text for all.
#pragma once

#include <string_view>

#include "base/errs.h"

namespace skarnwell {

// A whole number from min to max in plain decimal digits (no sign, blanks or
// leading zero; "0" itself where min is 0); anything else is an error in the
// style of the option parser's invalid-argument messages, naming var.
Result<unsigned> parseEnvNumber(std::string_view var, std::string_view text, unsigned min,
                                unsigned max);

}  // namespace skarnwell
