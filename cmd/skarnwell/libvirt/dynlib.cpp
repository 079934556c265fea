/*
 * Opens a library with dlopen and looks its symbols up one by one, so that a caller can check
 * once, after the last lookup, whether any was missing.
 */
#include "libvirt/dynlib.h"

#include <fmt/format.h>

namespace skarnwell {

Result<LibraryHandle> openLibrary(const char* soname) {
  // With RTLD_NOW a library whose own references cannot be resolved fails here, not at a later
  // call into it.
  LibraryHandle lib(dlopen(soname, RTLD_NOW | RTLD_LOCAL));
  if (!lib) {
    const char* why = dlerror();
    return fail(fmt::format("cannot load {}: {}", soname, why ? why : "unknown error"));
  }
  return lib;
}

void* SymbolReader::find(const char* symbol) {
  void* found = dlsym(lib_, symbol);
  if (found == nullptr && missing_.empty()) missing_ = symbol;
  return found;
}

Status SymbolReader::status() const {
  if (missing_.empty()) return {};
  return fail(fmt::format("cannot load {}: symbol {} not found", soname_, missing_));
}

}  // namespace skarnwell
