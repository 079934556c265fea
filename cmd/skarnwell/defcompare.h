// Network definitions compared as XML, not as bytes: libvirt writes a stored
// definition in its own form (single quotes, empty elements as <x/>, its own
// indentation), so both documents are parsed without blank text nodes and
// their canonical forms (C14N) decide whether they are the same. Their shapes
// (what this command defines) say what differs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "errs.h"
#include "libxml_api.h"

namespace skarnwell {

struct PortGroupShape {
  std::string name;
  std::vector<std::string> vlans;  // the tag ids, in document order
  bool trunk = false;              // a vlan element with trunk="yes"
};

struct NetShape {
  std::string forward;      // the forward mode; empty when there is none
  std::string bridge;       // the bridge name
  std::string virtualport;  // the virtual port type
  std::vector<PortGroupShape> portgroups;
};

struct ParsedDefinition {
  std::string canonical;
  NetShape shape;
};

// Parses a network definition; the error gives libxml2's reason. The
// connections attribute of a running network's definition (how many guests
// use it) is left out of the canonical form.
Result<ParsedDefinition> parseDefinition(const LibxmlApi& api, std::string_view doc);

// Whether every portgroup name of a definition libvirt wrote stands in its
// text as it is, so that what was parsed is the name libvirt holds. libvirt
// (9.0 at least) writes a portgroup's name without escaping it: a name held
// as "R&amp;D" reads back as "R&D", and a tab or line break in one as a
// space. Names that need escaping therefore never count as read back.
bool portGroupNamesReadBack(std::string_view xml, const NetShape& shape);

// How names are shown: on a terminal with their control characters as "?".
struct ShowNames {
  bool terminal = false;
  std::string operator()(std::string_view name) const;
};

// What would change from the stored definition to the wanted one, one line
// each: portgroups added, removed and changed (each in document order), then
// the forward mode, the bridge and the virtual port; when the canonical forms
// differ in nothing of that, one line that says so. Nothing when they are
// the same.
std::vector<std::string> definitionChanges(const ParsedDefinition& stored,
                                           const ParsedDefinition& wanted, const ShowNames& show);

// Every portgroup of a definition, as added.
std::vector<std::string> addedPortGroups(const NetShape& wanted, const ShowNames& show);

}  // namespace skarnwell
