// Shared libraries loaded at run time: only the import needs libvirt and
// libxml2, and linking them would make every run load their whole
// dependency trees.
#pragma once

#include <dlfcn.h>

#include <memory>
#include <string>

#include "base/errs.h"

namespace skarnwell {

// Unloads a library that did not turn out to be the one wanted.
struct Unload {
  void operator()(void* lib) const { (void)dlclose(lib); }
};
using LibraryHandle = std::unique_ptr<void, Unload>;

// Loads the library of that name; the error text is "cannot load SONAME: why".
Result<LibraryHandle> openLibrary(const char* soname);

// Fills function slots from a loaded library and remembers the first symbol
// that is missing.
class SymbolReader {
 public:
  SymbolReader(void* lib, const char* soname) : lib_(lib), soname_(soname) {}

  template <class Fn>
  void get(const char* symbol, Fn& slot) {
    slot = reinterpret_cast<Fn>(find(symbol));
  }
  // The address of a variable the library exports, or nullptr.
  void* variable(const char* symbol) { return find(symbol); }

  // "cannot load SONAME: symbol X not found" for the first missing symbol.
  Status status() const;

 private:
  void* find(const char* symbol);

  void* lib_;
  const char* soname_;
  std::string missing_;
};

// Loads a library and fills a table of its calls with fill(reader, table);
// the library stays loaded until the process ends when every symbol was
// found, and is unloaded otherwise.
template <class Table, class Fill>
Result<Table> loadTable(const char* soname, Fill fill) {
  auto lib = openLibrary(soname);
  if (!lib) return std::unexpected(lib.error());
  Table table{};
  SymbolReader reader(lib->get(), soname);
  fill(reader, table);
  if (auto ok = reader.status(); !ok) return std::unexpected(ok.error());
  (void)lib->release();
  return table;
}

}  // namespace skarnwell
