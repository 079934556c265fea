// Error values of the command. Nothing here throws: operations return
// std::expected and the run flow alone decides what a failure means.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace skarnwell {

struct Error {
  std::string text;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string text) {
  return std::unexpected<Error>(Error{std::move(text)});
}

// The secret prompt was cancelled or gave nothing.
inline const Error ErrNoPasswd{"no password was provided"};

}  // namespace skarnwell
