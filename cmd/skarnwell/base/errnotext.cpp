/*
 * Words errno values through glibc's strerrordesc_np, which does not translate and returns null
 * for a value it does not know; sysError puts the operation and path in front.
 */
#include "base/errnotext.h"

#include <cstring>

#include "version/chars.h"

namespace skarnwell {

std::string errnoText(int err, ErrnoStyle style) {
  const char* desc = ::strerrordesc_np(err);
  if (desc == nullptr) {
    return (style == ErrnoStyle::Sentence ? "Unknown error " : "errno ") + std::to_string(err);
  }
  std::string text(desc);
  if (style == ErrnoStyle::Continued && !text.empty()) {
    // Only the first letter changes: "Permission denied" becomes "permission denied".
    text[0] = version::ToLower(text[0]);
  }
  return text;
}

Error sysError(std::string_view op, std::string_view path, int err) {
  std::string text(op);
  if (!path.empty()) {
    text.push_back(' ');
    text.append(path);
  }
  text += ": ";
  text += errnoText(err, ErrnoStyle::Continued);
  return Error{std::move(text)};
}

}  // namespace skarnwell
