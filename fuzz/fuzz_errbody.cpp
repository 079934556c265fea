// The body of a refused request, read for its "detail" as the client does
// (the first byte's high bit picks the way: parsed into a tree first, or
// walked; the rest is the JSON text), then cut and put on one line as a
// failure shows it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/textsafe.h"
#include "netbox/nbdecode.h"
#include "netbox/types_nb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace skarnwell;
  if (size == 0) return 0;
  static NbDecoder tree;
  static NbDecoder walk(0);
  NbDecoder& dec = (data[0] & 0x80) != 0 ? walk : tree;
  const std::string_view json(reinterpret_cast<const char*>(data) + 1, size - 1);
  NbErrorBody body;
  if (!dec.decode(json, body) || !body.Detail) return 0;
  // A detail is a string of the answer, never longer than its text.
  if (body.Detail->size() > json.size()) __builtin_trap();
  // As a failure shows it: on one line, no control character left.
  for (const unsigned char c : oneLine(cutText(*body.Detail, 256))) {
    if (c < 0x20 || c == 0x7f) __builtin_trap();
  }
  return 0;
}
