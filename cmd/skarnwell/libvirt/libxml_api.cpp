/*
 * Fills the libxml2 call table in one go and keeps it, or the load error, in a local static, so
 * the parser is initialised once, before a caller sees the table.
 */
#include "libvirt/libxml_api.h"

#include "libvirt/dynlib.h"

namespace skarnwell {
namespace {

// xmlFree is a variable of libxml2's that holds its deallocator.
Result<LibxmlApi> openLibxmlApi() {
  auto api = loadTable<LibxmlApi>(kLibxmlSoname, [](SymbolReader& s, LibxmlApi& t) {
    s.get("xmlInitParser", t.initParser);
    s.get("xmlReadMemory", t.readMemory);
    s.get("xmlFreeDoc", t.freeDoc);
    s.get("xmlDocGetRootElement", t.docGetRootElement);
    s.get("xmlGetProp", t.getProp);
    s.get("xmlUnsetProp", t.unsetProp);
    s.get("xmlNodeGetContent", t.nodeGetContent);
    s.get("xmlC14NDocDumpMemory", t.c14nDocDumpMemory);
    s.get("xmlGetLastError", t.getLastError);
    s.get("xmlResetLastError", t.resetLastError);
    // The lookup gives the address of the variable, so it is dereferenced to get the function.
    // When it is missing, free stays null, but the reader has noted the miss and loadTable returns
    // an error instead of the table.
    if (auto* freeVar = static_cast<xmlFreeFunc*>(s.variable("xmlFree"))) t.free = *freeVar;
  });
  if (api) api->initParser();
  return api;
}

}  // namespace

Result<const LibxmlApi*> loadLibxml() {
  static const Result<LibxmlApi> loaded = openLibxmlApi();
  if (!loaded) return std::unexpected(loaded.error());
  return &*loaded;
}

}  // namespace skarnwell
