// Placeholder until the network builder lands.
#include "builder.h"

namespace skarnwell {

lvtypes::CloudNetwork buildNetwork(Args&, std::string_view, std::string_view,
                                   const std::vector<NbVlan>&) {
  return {};
}
Result<std::string> renderNetwork(const lvtypes::CloudNetwork&) {
  return fail("rendering is not available in this build");
}
void printDocument(std::string_view) {}
std::expected<void, OutFileError> writeOutFile(Args&, std::string_view) {
  return std::unexpected(OutFileError{OutFileError::Step::Write, "", Error{"not available"}});
}

}  // namespace skarnwell
