// The checks of a complete Args record.
#pragma once

#include "args.h"
#include "errs.h"

namespace skarnwell {

// The validation rules, in record order; failing fields joined by line feeds.
Status validateArgs(const Args& args);

}  // namespace skarnwell
