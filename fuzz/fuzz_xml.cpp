// The XML writer: builds a network tree from the input and checks that the
// rendered document is well-formed XML whose texts read back as written.
#include <fuzzer/FuzzedDataProvider.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lvtypes/xml.h"

namespace {

using namespace lvtypes;

// Layout texts are not escaped: they are white space by contract.
std::string layout(FuzzedDataProvider& in) {
  static constexpr char kSpace[] = {' ', '\t', '\n', '\r'};
  // The spaces only set the length, zero to four; the loop then replaces each one. When prefix and
  // indent both come out empty, Render writes the document on a single line.
  std::string s(in.ConsumeIntegralInRange<size_t>(0, 4), ' ');
  for (char& c : s) c = kSpace[in.ConsumeIntegralInRange<size_t>(0, 3)];
  return s;
}

std::string text(FuzzedDataProvider& in) {
  // Any byte can turn up here, NUL, control characters and broken UTF-8 included, so the escaping
  // sees more than valid names.
  return in.ConsumeRandomLengthString(48);
}

// The order of the Consume calls decides what each part of the input means. Adding or moving one
// makes saved inputs build other trees.
CloudNetwork buildTree(FuzzedDataProvider& in) {
  CloudNetwork net;
  if (in.ConsumeBool()) net.Connections = in.ConsumeIntegral<uint64_t>();
  net.Name = text(in);
  if (in.ConsumeBool()) {
    Uuid u{};
    for (auto& b : u) b = in.ConsumeIntegral<uint8_t>();
    net.UUID = u;
  }
  if (in.ConsumeBool()) net.Forwarding = Forwarding{text(in)};
  if (in.ConsumeBool()) net.Bridge = Bridge{text(in)};
  if (in.ConsumeBool()) net.VirtualPort = VirtualPort{text(in)};
  const size_t groups = in.ConsumeIntegralInRange<size_t>(0, 4);
  for (size_t g = 0; g < groups; ++g) {
    PortGroup pg{text(in), {}};
    const size_t vlans = in.ConsumeIntegralInRange<size_t>(0, 3);
    for (size_t v = 0; v < vlans; ++v) {
      Vlan vlan;
      if (in.ConsumeBool()) vlan.Trunk = LvBool{in.ConsumeBool()};
      const size_t tags = in.ConsumeIntegralInRange<size_t>(0, 3);
      for (size_t t = 0; t < tags; ++t) {
        // A tag is allocated for each entry, so no list holds a null one, the one thing Render
        // refuses.
        auto tag = std::make_shared<VlanTag>();
        if (in.ConsumeBool()) tag->ID = in.ConsumeIntegral<uint16_t>();
        if (in.ConsumeBool()) tag->NativeMode = text(in);
        vlan.Tags.push_back(tag);
      }
      pg.VLANs.push_back(std::move(vlan));
    }
    net.PortGroups.push_back(std::move(pg));
  }
  return net;
}

// Printable ASCII, tab, line feed and carriage return: texts that must come
// back from the parser byte for byte.
bool plainText(const std::string& s) {
  // Bytes from 0x7F up are turned down because broken UTF-8 is written as U+FFFD and would not
  // compare equal. An empty string passes.
  for (unsigned char c : s)
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c >= 0x7F) return false;
  return true;
}

// Takes the place of libxml2's default handler, which prints its messages to standard error.
void silence(void*, const char*, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A static initializer runs once per process, on the first input, however many inputs follow.
  static const bool init = [] {
    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, silence);
    return true;
  }();
  (void)init;
  FuzzedDataProvider in(data, size);
  const std::string prefix = layout(in), indent = layout(in);
  const CloudNetwork net = buildTree(in);
  const auto doc = Render(net, prefix, indent);
  if (!doc) return 0;
  xmlDocPtr parsed = xmlReadMemory(doc->data(), static_cast<int>(doc->size()), "net.xml", "UTF-8",
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!parsed) std::abort();
  xmlNodePtr root = xmlDocGetRootElement(parsed);
  if (!root || std::strcmp(reinterpret_cast<const char*>(root->name), "network") != 0) std::abort();
  // An indented document has a white-space text node before its first element; this call steps
  // over it.
  xmlNodePtr name = xmlFirstElementChild(root);
  if (!name || std::strcmp(reinterpret_cast<const char*>(name->name), "name") != 0) std::abort();
  // Other names are still parsed above, but may read back with U+FFFD in them, so only plain ones
  // are compared.
  if (plainText(net.Name)) {
    xmlChar* content = xmlNodeGetContent(name);
    const bool same = net.Name == reinterpret_cast<const char*>(content);
    // The content is a copy that the caller must free, so the comparison is done before this call.
    xmlFree(content);
    if (!same) std::abort();
  }
  xmlFreeDoc(parsed);
  return 0;
}
