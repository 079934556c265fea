// NetBox answers: the first byte picks the record (its low seven bits) and
// the way of reading (its high bit: parsed into a tree first, or walked), the
// rest is the JSON text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "netbox/nbdecode.h"

namespace {

using namespace skarnwell;

// Reads every decoded print name, so that a half-filled record is touched.
void touch(const NbObject& o) {
  (void)o.GetPrintName();
}

template <class T>
void touch(const NbPage<T>& page) {
  for (const auto& r : page.Results)
    if (r) touch(*r);
}

template <class T>
void decodeAs(NbDecoder& dec, std::string_view json) {
  T out;
  if (dec.decode(json, out)) touch(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static NbDecoder tree;
  static NbDecoder walk(0);
  NbDecoder& dec = (data[0] & 0x80) != 0 ? walk : tree;
  const std::string_view json(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch ((data[0] & 0x7f) % 6) {
    case 0:
      decodeAs<NbSite>(dec, json);
      break;
    case 1:
      decodeAs<NbTenant>(dec, json);
      break;
    case 2:
      decodeAs<NbVlan>(dec, json);
      break;
    case 3:
      decodeAs<NbSiteResult>(dec, json);
      break;
    case 4:
      decodeAs<NbTenantResult>(dec, json);
      break;
    default:
      decodeAs<NbVlanResult>(dec, json);
      break;
  }
  return 0;
}
