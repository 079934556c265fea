// The yes/no boolean of libvirt's XML.
#pragma once

#include <string>
#include <string_view>

namespace lvtypes {

struct LvError {
  std::string_view text;
};

// Returned by UnmarshalText for anything but the accepted forms; compare by address.
extern const LvError ErrInvalidLvBool;

struct LvBool {
  bool value = false;

  // "yes" or "no".
  std::string MarshalText() const;
  // Sets the value from text; nullptr on success, else &ErrInvalidLvBool.
  const LvError* UnmarshalText(std::string_view text);
};

// The text form of an optional boolean: empty when absent.
std::string MarshalText(const LvBool* b);

}  // namespace lvtypes
