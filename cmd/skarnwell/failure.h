// How a run that cannot go on ends: the steps of the run flow return a
// Failure, and the run flow alone reports it and ends with its status.
#pragma once

#include <expected>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/errs.h"

namespace skarnwell {

struct Failure {
  // What the user is shown: the error report (the error banner, or the plain
  // error line on standard error in debug mode), the error banner alone, or
  // the plain error line alone.
  enum class Shown { Report, Banner, PlainLine };

  int status;
  // What the run was doing, as the "main: Received error when ..." log line
  // names it; empty for no log line.
  std::string doing;
  Error err;
  Shown shown = Shown::Report;
  // The error's text is this program's own report of several lines (the
  // validation's), shown as it is; any other text is kept to one line.
  bool ownLines = false;
};

template <class T>
using StepResult = std::expected<T, Failure>;

inline std::unexpected<Failure> stepFailed(int status, std::string doing, Error err) {
  return std::unexpected(Failure{status, std::move(doing), std::move(err)});
}

// The text of a failure that ran out of memory.
inline constexpr std::string_view kOutOfMemory = "out of memory";

// Runs a step. Memory that runs out on the way ends the step as a failure
// with the given status and log line, like any other error of that step.
// That failure is made before the step runs, while there is memory for its
// texts (most are longer than the 15 bytes a string holds in place), and is
// handed out by moving it, which takes none; a run that cannot even make it
// fails with the short text alone, which needs no memory either.
template <class F>
std::invoke_result_t<F> guarded(int status, std::string_view doing, F&& step) {
  std::optional<Failure> spare;
  try {
    spare.emplace(Failure{status, std::string(doing), Error{std::string(kOutOfMemory)}});
    return std::forward<F>(step)();
  } catch (const std::bad_alloc&) {
    if (spare) return std::unexpected(std::move(*spare));
    return std::unexpected(Failure{status, std::string(), Error{std::string(kOutOfMemory)}});
  }
}

}  // namespace skarnwell
