// The option parser with its environment. The input is a list of fields
// separated by NUL bytes: a field "$NAME=VALUE" is an environment entry, any
// other field a command-line word. Parsed options then go through validation.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "cli/validate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words;
  std::map<std::string, std::string, std::less<>> env;
  while (!in.empty()) {
    const auto end = in.find('\0');
    const std::string_view field = in.substr(0, end);
    in.remove_prefix(end == std::string_view::npos ? in.size() : end + 1);
    if (field.starts_with('$')) {
      const auto eq = field.find('=');
      if (eq == std::string_view::npos) continue;
      env[std::string(field.substr(1, eq - 1))] = std::string(field.substr(eq + 1));
    } else {
      words.emplace_back(field);
    }
  }
  const skarnwell::EnvLookup lookup = [&](const char* name) -> std::optional<std::string> {
    const auto it = env.find(std::string_view(name));
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  auto args = skarnwell::parseArgs(words, lookup, "skarnwell", 80);
  if (args) (void)skarnwell::validateArgs(*args);
  return 0;
}
