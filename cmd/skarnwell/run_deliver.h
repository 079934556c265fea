// The end of a definition run: the definition imported into libvirt, written
// to the out-file or printed.
#pragma once

#include "args.h"
#include "failure.h"
#include "log.h"
#include "lvtypes/net.h"

namespace skarnwell {

// Imports the network when LvUri is present (with the UUID of a network of
// that name that libvirt already has), or with Diff prints what the import
// would change; otherwise renders it and writes it to
// OutFile when present, or prints it on standard output.
StepResult<void> deliverNetwork(const Args& args, Logger& log, lvtypes::CloudNetwork net);

}  // namespace skarnwell
