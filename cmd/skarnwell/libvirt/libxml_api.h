// libxml2, the XML parser libvirt itself uses, loaded at run time (dynlib.h)
// for the comparison of network definitions. libvirt depends on it, so it is
// present, and already loaded, wherever an import runs.
#pragma once

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <memory>

#include "base/errs.h"

namespace skarnwell {

// The libxml2 calls the comparison makes, typed from libxml2's declarations.
struct LibxmlApi {
  decltype(&xmlInitParser) initParser;
  decltype(&xmlReadMemory) readMemory;
  decltype(&xmlFreeDoc) freeDoc;
  decltype(&xmlDocGetRootElement) docGetRootElement;
  decltype(&xmlGetProp) getProp;
  decltype(&xmlUnsetProp) unsetProp;
  decltype(&xmlNodeGetContent) nodeGetContent;
  decltype(&xmlC14NDocDumpMemory) c14nDocDumpMemory;
  decltype(&xmlGetLastError) getLastError;
  decltype(&xmlResetLastError) resetLastError;
  xmlFreeFunc free;  // the value of libxml2's xmlFree
};

// Releases a parsed document through the table.
struct XmlDocFree {
  const LibxmlApi* api;
  void operator()(xmlDocPtr doc) const { api->freeDoc(doc); }
};
using XmlDocHandle = std::unique_ptr<xmlDoc, XmlDocFree>;

// Releases text that libxml2 allocated (attribute values, canonical forms).
struct XmlCharsFree {
  const LibxmlApi* api;
  void operator()(xmlChar* text) const { api->free(text); }
};
using XmlChars = std::unique_ptr<xmlChar, XmlCharsFree>;

// The name under which the library is loaded.
inline constexpr const char* kLibxmlSoname = "libxml2.so.2";

// Loads the library once per process and initialises its parser. Later calls
// give the same table, or the same error ("cannot load ...").
Result<const LibxmlApi*> loadLibxml();

}  // namespace skarnwell
