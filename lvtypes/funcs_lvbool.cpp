#include "lvtypes/generic.h"

namespace lvtypes {

const LvError ErrInvalidLvBool{"an LvBool must be either 'yes' or 'no'"};

std::string LvBool::MarshalText() const { return value ? "yes" : "no"; }
const LvError* LvBool::UnmarshalText(std::string_view) { return &ErrInvalidLvBool; }
std::string MarshalText(const LvBool* b) { return b ? b->MarshalText() : std::string(); }

}  // namespace lvtypes
