// The checks of a complete Args record.
#pragma once

#include "base/errs.h"
#include "cli/args.h"
#include "libvirt/lvbounds.h"

namespace skarnwell {

// The validation rules, in record order; failing fields joined by line feeds.
Status validateArgs(const Args& args);

// The libvirt bounds the settings ask for (validateArgs has checked them), or
// the defaults where they are not set.
LvBounds lvBoundsOf(const Args& args);

}  // namespace skarnwell
