// Network definitions compared as XML, not as bytes: libvirt writes a stored
// definition in its own form (single quotes, empty elements as <x/>, its own
// indentation), so both documents are parsed without blank text nodes and
// their canonical forms (C14N) decide whether they are the same. Their shapes
// (what this command defines) say what differs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errs.h"
#include "libvirt/libxml_api.h"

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
  // Whether the definition holds elements or attributes that this command
  // does not write (an <ip>, a portgroup's <bandwidth>, default='yes'): an
  // import that stores its own definition drops them.
  bool foreign = false;
};

struct ParsedDefinition {
  std::string canonical;
  // The canonical form with the portgroups in name order: libvirt gives their
  // order no meaning, and a portgroup changed in a running network goes first
  // or last.
  std::string anyOrder;
  NetShape shape;
};

// Parses a network definition; the error gives libxml2's reason. The
// connections attribute of a running network's definition (how many guests
// use it) and the UUID are left out of the canonical form.
Result<ParsedDefinition> parseDefinition(const LibxmlApi& api, std::string_view doc);

// The document as libvirt reads it back once it has stored it: libvirt keeps
// a tab, a line feed or a carriage return in an attribute value and writes it
// as it is, and a parser reads each as a space (XML's attribute-value
// normalisation). The character references of this command's writer for them
// become spaces, in attribute values only.
std::string asLibvirtReadsBack(std::string_view doc);

// Whether every portgroup name of a definition libvirt wrote stands in its
// text as it is (a tab or a line break read back as a space), so that what was
// parsed is the name libvirt holds. libvirt (9.0 at least) writes a
// portgroup's name without escaping it: a name held as "R&amp;D" reads back as
// "R&D". Names that need escaping therefore never count as read back. One
// pass over the text.
bool portGroupNamesReadBack(std::string_view xml, const NetShape& shape);

// A definition libvirt wrote, parsed, with its portgroup names read back; the
// error says why it cannot be compared.
Result<ParsedDefinition> parseLibvirtForm(const LibxmlApi& api, std::string_view xml);

// The first portgroup name of a definition that libvirt 9.0 cannot write back
// faithfully (one holding '&', '<' or '\''), and that character; nothing when
// none does.
struct UnfaithfulName {
  std::string name;
  char character = 0;
};
std::optional<UnfaithfulName> unfaithfulPortGroupName(const NetShape& shape);

// How names are shown: on a terminal with their control characters as "?".
struct ShowNames {
  bool terminal = false;
  std::string operator()(std::string_view name) const;
};

// What would change from the stored definition to the wanted one, one line
// each: portgroups added, removed and changed (each in document order), then
// the forward mode, the bridge and the virtual port; then one line for the
// rest when the stored definition holds parts this command does not write
// (they go), or when the canonical forms differ in nothing listed. Nothing
// when they are the same.
std::vector<std::string> definitionChanges(const ParsedDefinition& stored,
                                           const ParsedDefinition& wanted, const ShowNames& show);

// A change of one portgroup of a running network, with the portgroup's
// element (canonical XML, for a delete the one it has now).
struct PortGroupEdit {
  enum class Kind { Add, Delete, Modify } kind;
  std::string xml;
};

// The portgroup changes that make the running definition the wanted one
// (deletes, then changes, then additions), or nothing when anything other
// than portgroups differs. Their order does not count.
std::optional<std::vector<PortGroupEdit>> portGroupEdits(const ParsedDefinition& running,
                                                         const ParsedDefinition& wanted);

// Every portgroup of a definition, as added.
std::vector<std::string> addedPortGroups(const NetShape& wanted, const ShowNames& show);

}  // namespace skarnwell
