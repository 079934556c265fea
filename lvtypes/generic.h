// The yes/no boolean of libvirt's XML.
#pragma once

#include <string>

namespace lvtypes {

struct LvBool {
  bool value = false;

  // "yes" or "no".
  std::string MarshalText() const;
};

// The text form of an optional boolean: empty when absent.
std::string MarshalText(const LvBool* b);

}  // namespace lvtypes
