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

#include "base/errs.h"
#include "netbox/types_nb.h"

namespace skarnwell {

// What the records of one list query may take in memory: each entry of
// "results" (a null one too) its own size and the heap bytes of its texts. A
// page that would take more than is left fails to decode, and says so here.
struct RecordBudget {
  static constexpr size_t kDefault = size_t{64} << 20;
  size_t left = kDefault;
  bool exceeded = false;
};

class NbDecoder {
 public:
  // Answers over treeBytes are walked (see kTreeBytes); the tests and the
  // fuzz target give 0 to read every answer that way.
  explicit NbDecoder(size_t treeBytes = kTreeBytes);
  ~NbDecoder();
  NbDecoder(const NbDecoder&) = delete;
  NbDecoder& operator=(const NbDecoder&) = delete;

  // Each call reuses the one parser; the target must be freshly made. A
  // page's records take from a budget of their own (RecordBudget::kDefault).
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
  // A page of a list, whose records take from the budget of the whole list.
  template <class T>
  Status decodeBody(const std::string& body, NbPage<T>& out, RecordBudget& budget);

  static constexpr size_t kPadding = 64;
  // An answer up to this size is parsed into a document tree, which takes
  // several times the memory of its text; a larger one is walked in order,
  // in memory that does not grow with the count of values stepped over, and
  // the walk's memory is given back after it.
  static constexpr size_t kTreeBytes = size_t{4} << 20;

  struct Impl;  // the parsers, reused from answer to answer

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace skarnwell
