// The NetBox token read from a file (-k, QD_NBTOKEN_FILE), as a systemd
// credential or a container secret gives it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/errs.h"

namespace skarnwell {

// The most a token file may hold, its line break included.
inline constexpr size_t kTokenFileMax = 4096;

// The token in the file at path: its content without one trailing line
// break (LF or CRLF). What is not a regular file is refused before it is
// opened; then the checks are made on what was opened: a regular file (a
// symbolic link may lead to it), owned by root or the user running the
// program, neither readable nor writable by other users, still in a folder
// (not removed from it while held open) that other users cannot write to
// (unless it has the sticky bit), at most kTokenFileMax bytes, not empty and
// without other control characters. At most kTokenFileMax + 1 bytes are
// read. An error names the path and what is wrong, never a byte of the
// content.
Result<std::string> readTokenFile(std::string_view path);

}  // namespace skarnwell
