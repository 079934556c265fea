/*
 * Loads libxml2 at run time into a table of function pointers, once per process: loadLibxml keeps
 * the outcome of the first attempt, table or error, and returns it on later calls.
 */
#include "libxml_api.h"

#include "dynlib.h"

namespace skarnwell {
namespace {

Result<LibxmlApi> openLibxmlApi() {
  auto lib = openLibrary(kLibxmlSoname);
  if (!lib) return std::unexpected(lib.error());
  LibxmlApi api{};
  SymbolReader s(lib->get(), kLibxmlSoname);
  s.get("xmlInitParser", api.initParser);
  s.get("xmlReadMemory", api.readMemory);
  s.get("xmlFreeDoc", api.freeDoc);
  s.get("xmlDocGetRootElement", api.docGetRootElement);
  s.get("xmlGetProp", api.getProp);
  s.get("xmlNodeGetContent", api.nodeGetContent);
  s.get("xmlC14NDocDumpMemory", api.c14nDocDumpMemory);
  s.get("xmlGetLastError", api.getLastError);
  s.get("xmlResetLastError", api.resetLastError);
  // xmlFree is a variable that holds a function pointer, not a function, so its address is looked
  // up here and read only after status() has confirmed the lookups.
  auto* freeVar = static_cast<xmlFreeFunc*>(s.variable("xmlFree"));
  if (auto ok = s.status(); !ok) return std::unexpected(ok.error());
  api.free = *freeVar;
  // The library stays loaded until the process ends.
  (void)lib->release();
  api.initParser();
  return api;
}

}  // namespace

Result<const LibxmlApi*> loadLibxml() {
  static const Result<LibxmlApi> loaded = openLibxmlApi();
  if (!loaded) return std::unexpected(loaded.error());
  return &*loaded;
}

}  // namespace skarnwell
