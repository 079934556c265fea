// How a run that cannot go on ends: the steps of the run flow return a
// Failure, and the run flow alone reports it and ends with its status.
#pragma once

#include <expected>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "errs.h"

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
// The short texts fit the strings' own storage, and what the step had
// allocated is released by the time the failure is made.
template <class F>
std::invoke_result_t<F> guarded(int status, std::string_view doing, F&& step) {
  try {
    return std::forward<F>(step)();
  } catch (const std::bad_alloc&) {
    return stepFailed(status, std::string(doing), Error{std::string(kOutOfMemory)});
  }
}

}  // namespace skarnwell
