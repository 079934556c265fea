// An environment for the option parser that holds only the given variables.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "cli/options.h"

using FakeEnv = std::map<std::string, std::string>;

inline skarnwell::EnvLookup fakeEnv(const FakeEnv& env) {
  return [env](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}
