/*
 * Compares two network definitions and lists their differences as short lines. parseDefinition
 * reads a document with libxml2, through the functions in LibxmlApi, into a canonical text and a
 * NetShape of the parts worth naming. definitionChanges lets the canonical texts decide whether
 * anything differs and uses the shapes only to say what. portGroupChanges does the portgroup part,
 * and addedPortGroups reuses it against an empty shape.
 */
#include "defcompare.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <string_view>

#include "textsafe.h"
#include "trimspace.h"

namespace skarnwell {
namespace {

// Blank nodes are dropped so that indentation does not count as a difference, and NONET keeps the
// parser off the network. The last two options stop libxml2 from printing messages itself;
// lastXmlError fetches the reason instead.
constexpr int kParseOptions =
    XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// libxml2's reason for the last failure, on one line.
std::string lastXmlError(const LibxmlApi& api) {
  // The message belongs to libxml2 and is freed by the reset, so it is copied first.
  const xmlError* e = api.getLastError();
  std::string why = e != nullptr && e->message != nullptr ? e->message : "unknown error";
  api.resetLastError();
  return oneLine(trimSpace(why));
}

bool named(const xmlNode* n, std::string_view name) {
  return n->type == XML_ELEMENT_NODE && n->name != nullptr &&
         std::string_view(reinterpret_cast<const char*>(n->name)) == name;
}

// getProp returns an allocated copy, which XmlChars frees. A missing attribute and an empty one
// both come back as an empty string.
std::string attr(const LibxmlApi& api, xmlNode* n, const char* name) {
  XmlChars v(api.getProp(n, BAD_CAST name), XmlCharsFree{&api});
  return v ? std::string(reinterpret_cast<const char*>(v.get())) : std::string();
}

// Ids from all vlan elements of the portgroup go into one list in document order, and a single
// trunk='yes' marks the whole portgroup as a trunk.
PortGroupShape portGroupShape(const LibxmlApi& api, xmlNode* pg) {
  PortGroupShape out{attr(api, pg, "name"), {}, false};
  for (xmlNode* vlan = pg->children; vlan != nullptr; vlan = vlan->next) {
    if (!named(vlan, "vlan")) continue;
    if (attr(api, vlan, "trunk") == "yes") out.trunk = true;
    for (xmlNode* tag = vlan->children; tag != nullptr; tag = tag->next) {
      if (named(tag, "tag")) out.vlans.push_back(attr(api, tag, "id"));
    }
  }
  return out;
}

NetShape netShape(const LibxmlApi& api, xmlNode* root) {
  NetShape out;
  // Only direct children of the root are looked at. If an element such as bridge is repeated, the
  // last one wins.
  for (xmlNode* n = root->children; n != nullptr; n = n->next) {
    if (named(n, "forward")) {
      out.forward = attr(api, n, "mode");
    } else if (named(n, "bridge")) {
      out.bridge = attr(api, n, "name");
    } else if (named(n, "virtualport")) {
      out.virtualport = attr(api, n, "type");
    } else if (named(n, "portgroup")) {
      out.portgroups.push_back(portGroupShape(api, n));
    }
  }
  return out;
}

Result<std::string> canonicalForm(const LibxmlApi& api, xmlDocPtr doc) {
  xmlChar* raw = nullptr;
  // Canonical XML evens out attribute order and quoting, and the 0 leaves comments out. The order
  // of elements still counts.
  const int n = api.c14nDocDumpMemory(doc, nullptr, XML_C14N_1_0, nullptr, 0, &raw);
  // Takes ownership before the check, so the buffer is freed on the failure path too.
  XmlChars text(raw, XmlCharsFree{&api});
  if (n < 0 || !text) return fail("cannot canonicalise the definition: " + lastXmlError(api));
  return std::string(reinterpret_cast<const char*>(text.get()), static_cast<size_t>(n));
}

// "VLAN 300", "VLANs 20, 30", "trunk, VLANs 20, 30", "no VLAN".
std::string vlanSummary(const PortGroupShape& pg) {
  std::string list = fmt::format("{}", fmt::join(pg.vlans, ", "));
  std::string what = pg.vlans.empty()       ? "no VLAN"
                     : pg.vlans.size() == 1 ? "VLAN " + list
                                            : "VLANs " + list;
  return pg.trunk ? "trunk, " + what : what;
}

// The pointer leads into net.portgroups and holds only while that vector is unchanged. With
// duplicate names the first match is returned.
const PortGroupShape* findPortGroup(const NetShape& net, std::string_view name) {
  auto it = std::find_if(net.portgroups.begin(), net.portgroups.end(),
                         [&](const PortGroupShape& pg) { return pg.name == name; });
  return it == net.portgroups.end() ? nullptr : &*it;
}

// " +300 -7": the ids of one list that the other lacks, with their sign.
void appendMissing(std::string& out, char sign, const std::vector<std::string>& from,
                   const std::vector<std::string>& other) {
  // Order and repeats make no difference: 20, 30 against 30, 20 appends nothing.
  for (const std::string& id : from) {
    if (std::find(other.begin(), other.end(), id) == other.end()) {
      out += fmt::format(" {}{}", sign, id);
    }
  }
}

// "VLANs +300 -7, trunk: no -> yes", or empty when the portgroups agree.
std::string portGroupChange(const PortGroupShape& was, const PortGroupShape& now) {
  std::string vlans;
  appendMissing(vlans, '+', now.vlans, was.vlans);
  appendMissing(vlans, '-', was.vlans, now.vlans);
  std::vector<std::string> parts;
  if (!vlans.empty()) parts.push_back("VLANs" + vlans);
  if (was.trunk != now.trunk) {
    parts.push_back(
        fmt::format("trunk: {} -> {}", was.trunk ? "yes" : "no", now.trunk ? "yes" : "no"));
  }
  return fmt::format("{}", fmt::join(parts, ", "));
}

void portGroupChanges(std::vector<std::string>& out, const NetShape& was, const NetShape& now,
                      const ShowNames& show) {
  // Three passes keep the output grouped: added, removed, then changed portgroups. Matching is by
  // name alone, so a renamed portgroup shows as one added and one removed.
  for (const PortGroupShape& pg : now.portgroups) {
    if (findPortGroup(was, pg.name) == nullptr) {
      out.push_back(fmt::format("+ portgroup '{}' ({})", show(pg.name), vlanSummary(pg)));
    }
  }
  for (const PortGroupShape& pg : was.portgroups) {
    if (findPortGroup(now, pg.name) == nullptr) {
      out.push_back(fmt::format("- portgroup '{}' ({})", show(pg.name), vlanSummary(pg)));
    }
  }
  for (const PortGroupShape& pg : now.portgroups) {
    const PortGroupShape* old = findPortGroup(was, pg.name);
    if (old == nullptr) continue;
    if (std::string change = portGroupChange(*old, pg); !change.empty()) {
      out.push_back(fmt::format("~ portgroup '{}': {}", show(pg.name), change));
    }
  }
}

void valueChange(std::vector<std::string>& out, std::string_view what, const std::string& was,
                 const std::string& now, const ShowNames& show) {
  if (was == now) return;
  // An empty value stands for an absent element or attribute, so a newly set bridge reads "none ->
  // br0".
  auto shown = [&](const std::string& v) { return v.empty() ? std::string("none") : show(v); };
  out.push_back(fmt::format("~ {}: {} -> {}", what, shown(was), shown(now)));
}

}  // namespace

std::string ShowNames::operator()(std::string_view name) const {
  return terminal ? terminalSafe(name, false) : std::string(name);
}

Result<ParsedDefinition> parseDefinition(const LibxmlApi& api, std::string_view doc) {
  // readMemory takes the length as an int, so a larger size must be refused before the cast below.
  if (doc.size() > INT_MAX) return fail("cannot parse the definition: it is too large");
  XmlDocHandle parsed(
      api.readMemory(doc.data(), static_cast<int>(doc.size()), nullptr, "UTF-8", kParseOptions),
      XmlDocFree{&api});
  if (!parsed) return fail("cannot parse the definition: " + lastXmlError(api));
  xmlNode* root = api.docGetRootElement(parsed.get());
  if (root == nullptr || !named(root, "network")) {
    return fail("cannot parse the definition: its root is not a network element");
  }
  // How many guests use a running network is no part of its definition.
  (void)api.unsetProp(root, BAD_CAST "connections");
  // Must come after unsetProp, or a different number of connections alone would make two equal
  // definitions differ.
  auto canonical = canonicalForm(api, parsed.get());
  if (!canonical) return std::unexpected(canonical.error());
  return ParsedDefinition{std::move(*canonical), netShape(api, root)};
}

// Checks that each parsed portgroup name stands literally in the text, as the first attribute and
// in single quotes. A name such as "a&b" fails at once, since the text must hold it escaped. With
// no portgroups the result is true.
bool portGroupNamesReadBack(std::string_view xml, const NetShape& shape) {
  return std::all_of(
      shape.portgroups.begin(), shape.portgroups.end(), [&](const PortGroupShape& pg) {
        return pg.name.find_first_of("&<'") == std::string::npos &&
               xml.find("<portgroup name='" + pg.name + "'") != std::string_view::npos;
      });
}

std::vector<std::string> definitionChanges(const ParsedDefinition& stored,
                                           const ParsedDefinition& wanted, const ShowNames& show) {
  std::vector<std::string> out;
  // An empty list therefore means that the canonical texts are equal.
  if (stored.canonical == wanted.canonical) return out;
  portGroupChanges(out, stored.shape, wanted.shape, show);
  valueChange(out, "forward mode", stored.shape.forward, wanted.shape.forward, show);
  valueChange(out, "bridge", stored.shape.bridge, wanted.shape.bridge, show);
  valueChange(out, "virtualport", stored.shape.virtualport, wanted.shape.virtualport, show);
  // Covers differences the shapes do not show, such as portgroups in another order, so that a
  // change is never reported as none.
  if (out.empty()) out.emplace_back("~ other parts of the definition");
  return out;
}

std::vector<std::string> addedPortGroups(const NetShape& wanted, const ShowNames& show) {
  std::vector<std::string> out;
  // Against an empty shape every portgroup counts as added; forward mode, bridge and virtualport
  // are not listed.
  portGroupChanges(out, NetShape{}, wanted, show);
  return out;
}

}  // namespace skarnwell
