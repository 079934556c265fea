// Writing a whole file so that a failed write never leaves a broken one.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/errs.h"

namespace skarnwell {

// Writes data as the whole content of path, an absolute, cleaned path whose
// directory exists.
//
// A regular file, also one that a symbolic link names, is replaced: the data
// goes into a temporary file in the same directory, which is flushed to disk
// and renamed over the file, so a failed write leaves the file as it was and
// no temporary file behind. The new file keeps the old one's permission bits
// and, when the process may set them, its owner and group; a link keeps
// pointing at it. A missing file is made the same way with newMode less the
// file-creation mask. Anything else (a device, a FIFO) is written in place.
Status writeWholeFile(const std::string& path, std::string_view data, mode_t newMode);

}  // namespace skarnwell
