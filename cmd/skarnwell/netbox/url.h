// The "uri" rule of the option checks.
#pragma once

#include <string_view>

namespace skarnwell {

// Whether a value passes the "uri" rule: an absolute URI or an absolute
// path, as an HTTP request target may be, with any fragment cut off first.
bool isUri(std::string_view value);

}  // namespace skarnwell
