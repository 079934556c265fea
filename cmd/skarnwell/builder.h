// Turning a site's VLANs into a network definition, and delivering it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "args.h"
#include "errs.h"
#include "lvtypes/net.h"
#include "types_nb.h"

namespace skarnwell {

// Names the network (storing a generated name in args.LvName) and builds it.
lvtypes::CloudNetwork buildNetwork(Args& args, std::string_view siteName,
                                   std::string_view tenantName, const std::vector<NbVlan>& vlans);

// Renders the definition as the document's bytes (no final line feed).
Result<std::string> renderNetwork(const lvtypes::CloudNetwork& net);

// Writes the document and one line feed to standard output (writeOutput).
Status printDocument(std::string_view doc);

// A failed write of the out-file: which step failed, the value its report
// shows (path or parent directory) and the error.
struct OutFileError {
  enum class Step { Resolve, EnsureDir, Write } step;
  std::string value;
  Error err;
};

// Resolves args.OutFile in place and writes the document there.
std::expected<void, OutFileError> writeOutFile(Args& args, std::string_view doc);

}  // namespace skarnwell
