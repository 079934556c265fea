// Writing the document to the out-file.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/errs.h"

namespace skarnwell {

// A failed write of the out-file: which step failed, the value its report
// shows (path or parent directory) and the error.
struct OutFileError {
  enum class Step { Resolve, EnsureDir, Write } step;
  std::string value;
  Error err;
};

// Resolves the out-file path and writes the document there; gives the
// resolved path.
std::expected<std::string, OutFileError> writeOutFile(std::string path, std::string_view doc);

}  // namespace skarnwell
