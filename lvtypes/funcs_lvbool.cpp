/*
 * Spells a boolean as yes or no; the pointer overload checks for null first.
 */
#include "lvtypes/generic.h"

#include <string>

namespace lvtypes {

std::string LvBool::MarshalText() const {
  return value ? "yes" : "no";
}

std::string MarshalText(const LvBool* b) {
  return b ? b->MarshalText() : std::string();
}

}  // namespace lvtypes
