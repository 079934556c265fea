/*
 * Turns two libvirt network definitions into comparable forms, and tells what differs between them
 * as text lines or as portgroup edits. parseDefinition reads the XML through libxml2 and yields
 * the canonical text without its UUID, the same text with its portgroups sorted, and a NetShape of
 * the few values this code knows. The canonical text decides whether two definitions differ at
 * all, while the shapes only supply the wording. Markup the shape cannot hold sets its foreign
 * flag, so that definitionChanges can still report it. portGroupEdits works on the canonical text
 * alone, and so also sees changes the shape has no field for.
 */
#include "libvirt/defcompare.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/textsafe.h"
#include "base/trimspace.h"

namespace skarnwell {
namespace {

// Dropping blank nodes keeps indentation out of the canonical text, so a pretty-printed definition
// equals a compact one. Nothing is fetched from the network, and messages are not printed, since
// lastXmlError collects the reason.
constexpr int kParseOptions =
    XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// libxml2's reason for the last failure, on one line.
std::string lastXmlError(const LibxmlApi& api) {
  const xmlError* e = api.getLastError();
  // The message is copied before the reset below, which frees libxml2's own string.
  std::string why = e != nullptr && e->message != nullptr ? e->message : "unknown error";
  api.resetLastError();
  return oneLine(trimSpace(why));
}

bool named(const xmlNode* n, std::string_view name) {
  return n->type == XML_ELEMENT_NODE && n->name != nullptr &&
         std::string_view(reinterpret_cast<const char*>(n->name)) == name;
}

// A missing attribute and an empty one both come back as an empty string, so the shapes cannot
// tell them apart.
std::string attr(const LibxmlApi& api, xmlNode* n, const char* name) {
  XmlChars v(api.getProp(n, BAD_CAST name), XmlCharsFree{&api});
  return v ? std::string(reinterpret_cast<const char*>(v.get())) : std::string();
}

// Whether a node has only attributes of the given names.
bool onlyAttributes(const xmlNode* n, std::initializer_list<std::string_view> names) {
  // An empty list of names accepts only an element without attributes. Namespace declarations are
  // not seen here, as libxml2 keeps them apart from the properties.
  for (const xmlAttr* a = n->properties; a != nullptr; a = a->next) {
    const std::string_view name(reinterpret_cast<const char*>(a->name));
    if (std::find(names.begin(), names.end(), name) == names.end()) return false;
  }
  return true;
}

// Whether an element has child elements (text is not looked at).
bool hasElements(const xmlNode* n) {
  for (const xmlNode* c = n->children; c != nullptr; c = c->next) {
    if (c->type == XML_ELEMENT_NODE) return true;
  }
  return false;
}

// An element this command writes, with what it writes of it: a name and
// its attributes, and whether it has child elements of its own.
bool writtenLeaf(const xmlNode* n, std::string_view name, std::string_view attribute) {
  // The attribute may also be absent: only additional ones make this false.
  return named(n, name) && onlyAttributes(n, {attribute}) && !hasElements(n);
}

// Reads one portgroup. The flag is only ever raised, never cleared, so one variable can gather the
// result over all portgroups of a network. Tags of several vlan elements end up in one list, in
// document order.
PortGroupShape portGroupShape(const LibxmlApi& api, xmlNode* pg, bool& foreign) {
  PortGroupShape out{attr(api, pg, "name"), {}, false};
  if (!onlyAttributes(pg, {"name"})) foreign = true;
  for (xmlNode* vlan = pg->children; vlan != nullptr; vlan = vlan->next) {
    if (vlan->type != XML_ELEMENT_NODE) continue;
    // A vlan element with an unknown attribute is skipped whole, so its tags are missing from the
    // shape and only the flag tells of them.
    if (!named(vlan, "vlan") || !onlyAttributes(vlan, {"trunk"})) {
      foreign = true;
      continue;
    }
    if (attr(api, vlan, "trunk") == "yes") out.trunk = true;
    for (xmlNode* tag = vlan->children; tag != nullptr; tag = tag->next) {
      if (tag->type != XML_ELEMENT_NODE) continue;
      // A tag with additional attributes raises the flag, yet its id is still collected by the
      // next line.
      if (!writtenLeaf(tag, "tag", "id")) foreign = true;
      if (named(tag, "tag")) out.vlans.push_back(attr(api, tag, "id"));
    }
  }
  return out;
}

NetShape netShape(const LibxmlApi& api, xmlNode* root) {
  NetShape out;
  // Any attribute on the root counts as foreign, so parseDefinition has to remove "connections"
  // before it calls this.
  out.foreign = !onlyAttributes(root, {});
  for (xmlNode* n = root->children; n != nullptr; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (named(n, "forward")) {
      // If an element is repeated, the last one's value stays, here and in the branches below.
      out.forward = attr(api, n, "mode");
      if (!writtenLeaf(n, "forward", "mode")) out.foreign = true;
    } else if (named(n, "bridge")) {
      out.bridge = attr(api, n, "name");
      if (!writtenLeaf(n, "bridge", "name")) out.foreign = true;
    } else if (named(n, "virtualport")) {
      out.virtualport = attr(api, n, "type");
      if (!writtenLeaf(n, "virtualport", "type")) out.foreign = true;
    } else if (named(n, "portgroup")) {
      out.portgroups.push_back(portGroupShape(api, n, out.foreign));
    } else if (!named(n, "name") && !named(n, "uuid")) {
      out.foreign = true;
    }
  }
  return out;
}

// The UUID is left out: the import takes it from the network of that name,
// and libvirt gives one to a new definition that has none. In a canonical
// form "<" in a text is a reference, so the element is that text.
void withoutUuid(std::string& canonical) {
  constexpr std::string_view kOpen = "<uuid>", kClose = "</uuid>";
  const size_t at = canonical.find(kOpen);
  // Without a start tag the npos is passed on, so the erase below is skipped and the text stays as
  // it is.
  const size_t end = at == std::string::npos ? at : canonical.find(kClose, at);
  if (end != std::string::npos) canonical.erase(at, end + kClose.size() - at);
}

// A canonical form split: the text before and after its portgroups, and each
// portgroup's element. In a canonical form "<" in a value is a reference, so
// each portgroup is the text from its start tag to its end tag, and those of
// a definition stand together.
struct PortGroupSplit {
  // All of these are views into the text that was split, which must outlive them unchanged.
  std::string_view before, after;
  std::vector<std::string_view> groups;
};

PortGroupSplit splitPortGroups(std::string_view all) {
  constexpr std::string_view kOpen = "<portgroup", kClose = "</portgroup>";
  const size_t first = all.find(kOpen);
  const size_t last = all.rfind(kClose);
  if (first == std::string::npos || last == std::string::npos || last < first) {
    // None: they would go last, before the end tag of the network.
    const size_t end = all.rfind("</network>");
    // Splitting before the end tag lets a definition without portgroups match one that has them
    // last: for "<network><name>a</name></network>" the text before is "<network><name>a</name>"
    // and the text after is "</network>".
    if (end == std::string_view::npos) return {all, {}, {}};
    return {all.substr(0, end), all.substr(end), {}};
  }
  PortGroupSplit out{all.substr(0, first), all.substr(last + kClose.size()), {}};
  // Each turn starts where the last end tag stopped. With two elements of 32 bytes each, the last
  // end tag is at 52: the turns start at 0 and 32, and 64 ends the loop. Text between two
  // portgroups would become part of the later view, hence the need for them to stand together.
  for (size_t at = first; at <= last;) {
    const size_t end = all.find(kClose, at) + kClose.size();
    out.groups.push_back(all.substr(at, end - at));
    at = end;
  }
  return out;
}

// The canonical form with its portgroups sorted.
std::string portGroupsInAnyOrder(const std::string& canonical) {
  PortGroupSplit split = splitPortGroups(canonical);
  // Sorting whole elements by their text removes only the order of the portgroups; the order of
  // the tags inside one still counts.
  std::sort(split.groups.begin(), split.groups.end());
  std::string out(split.before);
  out.reserve(canonical.size());
  for (std::string_view g : split.groups) out += g;
  out += split.after;
  return out;
}

// The name attribute of a portgroup element in canonical form, as written.
std::string_view canonicalName(std::string_view group) {
  constexpr std::string_view kName = " name=\"";
  const size_t at = group.find(kName);
  if (at == std::string_view::npos) return {};
  const size_t start = at + kName.size();
  // Canonical form always puts values in double quotes and writes a quote inside one as a
  // reference, so the next quote ends the name. References stay undecoded: a name a&b is "a&amp;b"
  // here, which is fine as long as both sides of a comparison come from canonical text.
  return group.substr(start, group.find('"', start) - start);
}

std::unordered_map<std::string_view, std::string_view> byName(
    const std::vector<std::string_view>& groups) {
  std::unordered_map<std::string_view, std::string_view> out;
  // emplace keeps the first element of a repeated name. Keys and values are views into the text
  // that was split.
  for (std::string_view g : groups) out.emplace(canonicalName(g), g);
  return out;
}

Result<std::string> canonicalForm(const LibxmlApi& api, xmlDocPtr doc) {
  xmlChar* raw = nullptr;
  // Canonical form settles attribute order, quote style and empty-element tags, and comments are
  // left out by the 0, so such differences do not count as changes. The return value is the length
  // in bytes, negative on failure.
  const int n = api.c14nDocDumpMemory(doc, nullptr, XML_C14N_1_0, nullptr, 0, &raw);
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

// The portgroups of a definition by name (the first of a name), so that a
// comparison of two large ones stays linear.
using PortGroupIndex = std::unordered_map<std::string_view, const PortGroupShape*>;

// The index holds views and pointers into the given shape, so that shape must stay alive and its
// portgroup list unchanged while the index is used.
PortGroupIndex indexPortGroups(const NetShape& net) {
  PortGroupIndex out;
  out.reserve(net.portgroups.size());
  for (const PortGroupShape& pg : net.portgroups) out.emplace(pg.name, &pg);
  return out;
}

const PortGroupShape* findPortGroup(const PortGroupIndex& index, std::string_view name) {
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

// " +300 -7": the ids of one list that the other lacks, with their sign.
void appendMissing(std::string& out, char sign, const std::vector<std::string>& from,
                   const std::vector<std::string>& other) {
  // Ids are compared as text and without regard to order. An id listed twice in the first list is
  // reported twice if the other lacks it.
  const std::unordered_set<std::string_view> present(other.begin(), other.end());
  for (const std::string& id : from) {
    if (!present.contains(id)) out += fmt::format(" {}{}", sign, id);
  }
}

// "VLANs +300 -7, trunk: no -> yes", or empty when the portgroups agree.
std::string portGroupChange(const PortGroupShape& was, const PortGroupShape& now) {
  // Going from VLANs 7, 20 to 20, 300 gives " +300" from the first call and " -7" from the second,
  // so the part reads "VLANs +300 -7".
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

// Three passes fix the order of the lines: added portgroups, then removed ones, then changed ones.
// Added and changed ones follow the order of the new definition, removed ones that of the old.
void portGroupChanges(std::vector<std::string>& out, const NetShape& was, const NetShape& now,
                      const ShowNames& show) {
  const PortGroupIndex wasByName = indexPortGroups(was), nowByName = indexPortGroups(now);
  for (const PortGroupShape& pg : now.portgroups) {
    if (findPortGroup(wasByName, pg.name) == nullptr) {
      out.push_back(fmt::format("+ portgroup '{}' ({})", show(pg.name), vlanSummary(pg)));
    }
  }
  for (const PortGroupShape& pg : was.portgroups) {
    if (findPortGroup(nowByName, pg.name) == nullptr) {
      out.push_back(fmt::format("- portgroup '{}' ({})", show(pg.name), vlanSummary(pg)));
    }
  }
  for (const PortGroupShape& pg : now.portgroups) {
    const PortGroupShape* old = findPortGroup(wasByName, pg.name);
    if (old == nullptr) continue;
    // The change is empty when only the tag order or something outside the shape differs; no line
    // is written then, and definitionChanges covers that case.
    if (std::string change = portGroupChange(*old, pg); !change.empty()) {
      out.push_back(fmt::format("~ portgroup '{}': {}", show(pg.name), change));
    }
  }
}

void valueChange(std::vector<std::string>& out, std::string_view what, const std::string& was,
                 const std::string& now, const ShowNames& show) {
  if (was == now) return;
  auto shown = [&](const std::string& v) { return v.empty() ? std::string("none") : show(v); };
  out.push_back(fmt::format("~ {}: {} -> {}", what, shown(was), shown(now)));
}

}  // namespace

std::string ShowNames::operator()(std::string_view name) const {
  return terminal ? terminalSafe(name, false) : std::string(name);
}

Result<ParsedDefinition> parseDefinition(const LibxmlApi& api, std::string_view doc) {
  // libxml2 takes the length as an int, so a larger size would not survive the cast below.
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
  // The tree must have lost "connections" by now: otherwise a guest starting or stopping would
  // change the canonical text, and netShape would call the root foreign.
  auto canonical = canonicalForm(api, parsed.get());
  if (!canonical) return std::unexpected(canonical.error());
  withoutUuid(*canonical);
  // Built after the UUID is gone, so neither text holds it.
  std::string anyOrder = portGroupsInAnyOrder(*canonical);
  return ParsedDefinition{std::move(*canonical), std::move(anyOrder), netShape(api, root)};
}

// Replaces the references for tab, line feed and carriage return inside attribute values by one
// space each: name="a&#x9;b" becomes name="a b". An XML parser keeps such a character when it is
// written as a reference but turns a raw one into a space. References in element text, and in any
// other spelling, are copied unchanged.
std::string asLibvirtReadsBack(std::string_view doc) {
  std::string out;
  out.reserve(doc.size());
  char quote = 0;  // the quote of the attribute value the text is in
  bool inTag = false;
  for (size_t i = 0; i < doc.size(); ++i) {
    const char c = doc[i];
    if (quote != 0 && c == '&') {
      const std::string_view rest = doc.substr(i);
      const size_t len = rest.starts_with("&#x9;")   ? 5
                         : rest.starts_with("&#xA;") ? 5
                         : rest.starts_with("&#xD;") ? 5
                                                     : 0;
      if (len != 0) {
        out.push_back(' ');
        // The loop's own increment takes the last step past the reference.
        i += len - 1;
        continue;
      }
    }
    // The open quote is tested first, so a ">" inside a value does not end the tag. Quotes are
    // looked for only inside a tag, so an apostrophe in element text opens nothing.
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (inTag) {
      if (c == '"' || c == '\'') quote = c;
      if (c == '>') inTag = false;
    } else if (c == '<') {
      inTag = true;
    }
    out.push_back(c);
  }
  return out;
}

// Compares the names as spelled in the raw XML with the names the parser made of them. They differ
// when a reference was decoded: a name written a&quot;b is parsed as a"b, which is not among the
// written ones, so the answer is false. A definition without portgroups passes.
bool portGroupNamesReadBack(std::string_view xml, const NetShape& shape) {
  constexpr std::string_view kStart = "<portgroup name=";
  std::unordered_set<std::string> written;
  for (size_t at = xml.find(kStart); at != std::string_view::npos; at = xml.find(kStart, at)) {
    at += kStart.size();
    const char quote = at < xml.size() ? xml[at] : 0;
    // With no quote after the equals sign, end equals at and the search goes on from there; an
    // empty name has end one past at and is collected.
    const size_t end = quote == '\'' || quote == '"' ? xml.find(quote, at + 1) : at;
    if (end == std::string_view::npos) break;
    if (end == at) continue;
    std::string name(xml.substr(at + 1, end - at - 1));
    // The parser has already turned these raw characters into spaces, so the written name must
    // follow before the two can be equal.
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    written.insert(std::move(name));
    at = end;
  }
  return std::all_of(
      shape.portgroups.begin(), shape.portgroups.end(), [&](const PortGroupShape& pg) {
        // A parsed name with one of these three characters is refused even if the same text was
        // found in the XML.
        return pg.name.find_first_of("&<'") == std::string::npos && written.contains(pg.name);
      });
}

Result<ParsedDefinition> parseLibvirtForm(const LibxmlApi& api, std::string_view xml) {
  auto parsed = parseDefinition(api, xml);
  if (parsed && !portGroupNamesReadBack(xml, parsed->shape)) {
    return fail("a portgroup name does not read back as libvirt holds it");
  }
  return parsed;
}

// Finds the first portgroup whose name holds a character that portGroupNamesReadBack refuses, and
// which one it is. The two character sets have to stay the same.
std::optional<UnfaithfulName> unfaithfulPortGroupName(const NetShape& shape) {
  for (const PortGroupShape& pg : shape.portgroups) {
    if (size_t at = pg.name.find_first_of("&<'"); at != std::string::npos) {
      return UnfaithfulName{pg.name, pg.name[at]};
    }
  }
  return std::nullopt;
}

std::vector<std::string> definitionChanges(const ParsedDefinition& stored,
                                           const ParsedDefinition& wanted, const ShowNames& show) {
  std::vector<std::string> out;
  // Order counts here: definitions that differ only in the order of their portgroups go on,
  // produce no line below, and end up with the general one.
  if (stored.canonical == wanted.canonical) return out;
  portGroupChanges(out, stored.shape, wanted.shape, show);
  valueChange(out, "forward mode", stored.shape.forward, wanted.shape.forward, show);
  valueChange(out, "bridge", stored.shape.bridge, wanted.shape.bridge, show);
  valueChange(out, "virtualport", stored.shape.virtualport, wanted.shape.virtualport, show);
  // Keeps the result non-empty whenever the canonical texts differ. With foreign parts in the
  // stored definition the line is added even beside other changes, because the shape cannot tell
  // whether those parts changed too.
  if (out.empty() || stored.shape.foreign) out.emplace_back("~ other parts of the definition");
  return out;
}

// Lists the edits that lead from the running portgroups to the wanted ones, deletions first, then
// modifications, then additions. An empty list means that they match apart from their order; no
// value means that portgroup edits alone cannot get there.
std::optional<std::vector<PortGroupEdit>> portGroupEdits(const ParsedDefinition& running,
                                                         const ParsedDefinition& wanted) {
  const PortGroupSplit was = splitPortGroups(running.canonical);
  const PortGroupSplit now = splitPortGroups(wanted.canonical);
  // Any difference outside the portgroups, such as another bridge, rules out edits.
  if (was.before != now.before || was.after != now.after) return std::nullopt;
  const auto wasByName = byName(was.groups), nowByName = byName(now.groups);
  std::vector<PortGroupEdit> edits;
  using Kind = PortGroupEdit::Kind;
  for (std::string_view g : was.groups) {
    // A deletion carries the running element, while the other two kinds carry the wanted one. Each
    // is copied, as the views end with the canonical texts.
    if (!nowByName.contains(canonicalName(g))) edits.push_back({Kind::Delete, std::string(g)});
  }
  for (std::string_view g : now.groups) {
    auto it = wasByName.find(canonicalName(g));
    // Whole elements are compared, so a change the shape does not record, or a new tag order, also
    // gives a modification.
    if (it != wasByName.end() && it->second != g) edits.push_back({Kind::Modify, std::string(g)});
  }
  for (std::string_view g : now.groups) {
    if (!wasByName.contains(canonicalName(g))) edits.push_back({Kind::Add, std::string(g)});
  }
  return edits;
}

std::vector<std::string> addedPortGroups(const NetShape& wanted, const ShowNames& show) {
  std::vector<std::string> out;
  // Against an empty shape each wanted portgroup counts as added, and the passes for removed and
  // changed ones find nothing.
  portGroupChanges(out, NetShape{}, wanted, show);
  return out;
}

}  // namespace skarnwell
