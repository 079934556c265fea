// Path handling of the out-file: home-directory expansion and lexical cleaning.
#pragma once

#include <string>
#include <string_view>

#include "base/errs.h"

namespace skarnwell {

// Lexical cleaning: repeated "/" collapse, "." elements go, ".." removes the
// element before it (and is dropped directly under the root), a trailing "/"
// goes unless the path is "/". An empty path cleans to ".".
std::string cleanPath(std::string_view path);

// The directory part of a cleaned absolute path: everything before its last
// "/", or "/" for a name directly in the root.
std::string parentDir(std::string_view path);

// Resolves path in place: a leading "~" or "~user" becomes that home
// directory ("~" alone is $HOME when set and not empty, else the home of the
// process's user in the user database), then the path is made absolute
// against the working directory and cleaned. On failure path keeps what the
// failed step left: unchanged after a failed home lookup, empty when the
// working directory is unknown.
Status resolvePath(std::string& path);

}  // namespace skarnwell
