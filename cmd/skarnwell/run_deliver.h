// The definition steps of a run: the network built from the site's records,
// then imported into libvirt, previewed, or rendered and written to the
// out-file or printed.
#pragma once

#include "runstep.h"

namespace skarnwell {

// The network of the site's (or the tenant's) VLANs, and its document.
extern const Step kBuildDefinition;
extern const Step kRenderDefinition;
// The document on standard output, or replacing the out-file.
extern const Step kPrintDefinition;
extern const Step kWriteDefinition;
// The network imported into libvirt at LvUri, under the UUID of a network of
// that name that libvirt already has; or, for the preview, what the import
// would change, printed.
extern const Step kImportDefinition;
extern const Step kPreviewImport;

}  // namespace skarnwell
