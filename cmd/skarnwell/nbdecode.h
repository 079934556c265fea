// Decoding NetBox's JSON answers into the records of types_nb.h.
//
// Optional fields stay absent for a JSON null or a missing key, unknown keys
// are ignored, and an object's identity (or a page's envelope) is present
// as soon as one of its keys is. A value of the wrong type, a "vid" outside
// 0 to 65535 or text that is not valid JSON is a decoding error. Values that
// are not read may hold any JSON: numbers of any size, nesting of any depth.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "errs.h"
#include "types_nb.h"

namespace skarnwell {

class NbDecoder {
 public:
  NbDecoder();
  ~NbDecoder();
  NbDecoder(const NbDecoder&) = delete;
  NbDecoder& operator=(const NbDecoder&) = delete;

  // Each call reuses the one parser; the target must be freshly made.
  Status decode(std::string_view json, NbSite& out);
  Status decode(std::string_view json, NbTenant& out);
  Status decode(std::string_view json, NbVlan& out);
  Status decode(std::string_view json, NbSiteResult& out);
  Status decode(std::string_view json, NbTenantResult& out);
  Status decode(std::string_view json, NbVlanResult& out);
  Status decode(std::string_view json, NbErrorBody& out);

  // The same for a whole answer body, any record above. When the body's
  // capacity leaves kPadding bytes after its text, the parser reads the body
  // where it is instead of copying it first.
  template <class T>
  Status decodeBody(const std::string& body, T& out);

  static constexpr size_t kPadding = 64;

  struct Impl;  // the parsers, reused from answer to answer

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace skarnwell
