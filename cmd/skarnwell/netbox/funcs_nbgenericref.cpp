/*
 * Picks an object's printable label: the first non-empty of display and name, else its ID.
 */
#include "netbox/types_nb.h"

#include <string>

namespace skarnwell {

std::string NbGenericRef::GetPrintName() const {
  if (Display && !Display->empty()) return *Display;
  if (Name && !Name->empty()) return *Name;
  if (ID) return std::to_string(*ID);
  return std::string();
}

}  // namespace skarnwell
