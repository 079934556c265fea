// The XML text of a network definition.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "lvtypes/net.h"

namespace lvtypes {

// Renders net as a libvirt network document. Every element starts a line made
// of prefix and one indent per nesting level; with both empty the document is
// a single line. Elements without content are written as "<name ... />".
// There is no XML declaration and no line feed after the root's end tag. Text
// and attribute values are escaped; characters XML cannot carry, and bytes
// that are not valid UTF-8, become U+FFFD. Fails only for a tree these
// records cannot describe (a null tag).
std::expected<std::string, std::string> Render(const CloudNetwork& net, std::string_view prefix,
                                               std::string_view indent);

// A text as a rendered document carries it once read: with U+FFFD in place
// of what XML cannot carry (as Render puts it), and nothing escaped. A name
// looked up in libvirt must be this one, the name libvirt stores.
std::string TextAsWritten(std::string_view text);

}  // namespace lvtypes
