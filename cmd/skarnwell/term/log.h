// The diagnostic log: one line per call on standard error, each written whole
// with a single write under a lock.
#pragma once

#include <fmt/format.h>

#include <mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/textsafe.h"

namespace skarnwell {

// A value that a line's format puts on the lines after it (a body, a dump):
// written as it is. Every other text value of a line is written with its
// control characters escaped (oneLine: \r, \n, \x1b, ...), so that text from
// outside (a server's message, a link, a name) cannot end the line, forge
// others or drive the terminal.
struct Lines {
  std::string_view text;
};

namespace logdetail {

// A text value on its way into a line.
struct OneLineText {
  std::string_view text;
};

template <class T>
decltype(auto) shown(const T& v) {
  if constexpr (std::is_same_v<T, Lines>) {
    return v.text;
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return OneLineText{std::string_view(v)};
  } else {
    return (v);
  }
}

template <class... A>
std::string formatShown(fmt::string_view format, const A&... values) {
  return fmt::vformat(format, fmt::make_format_args(values...));
}

template <class... A>
std::string format(fmt::string_view f, const A&... values) {
  return formatShown(f, shown(values)...);
}

}  // namespace logdetail

// A format text together with the place in the program that asked for the line.
template <class... Args>
struct LogFormat {
  fmt::format_string<Args...> fmt;
  std::source_location loc;

  template <class S>
  consteval LogFormat(const S& s, std::source_location l = std::source_location::current())
      : fmt(s), loc(l) {}
};

class Logger {
 public:
  // Prepares a logger; the prefix loses its trailing blanks and gains one.
  static Logger setup(bool debug, std::string_view prefix);

  Logger(const Logger& other) : debug_(other.debug_), prefix_(other.prefix_) {}
  Logger& operator=(const Logger&) = delete;

  bool debugOn() const { return debug_; }

  // A message written without values is taken as it stands: "%" or "{}" in it
  // is not interpreted.
  void debug(std::string_view msg, std::source_location loc = std::source_location::current()) {
    if (debug_) write("DEBUG", msg, loc);
  }
  void error(std::string_view msg, std::source_location loc = std::source_location::current()) {
    write("ERROR", msg, loc);
  }

  template <class A0, class... Rest>
  void debug(LogFormat<std::type_identity_t<A0>, std::type_identity_t<Rest>...> f, A0&& a0,
             Rest&&... rest) {
    if (!debug_) return;
    write("DEBUG", logdetail::format(f.fmt, a0, rest...), f.loc);
  }
  template <class A0, class... Rest>
  void error(LogFormat<std::type_identity_t<A0>, std::type_identity_t<Rest>...> f, A0&& a0,
             Rest&&... rest) {
    write("ERROR", logdetail::format(f.fmt, a0, rest...), f.loc);
  }

  // Builds one whole line (without writing it); exposed for tests.
  std::string formatLine(std::string_view level, std::string_view msg,
                         const std::source_location& loc, long long unixMicros) const;

 private:
  Logger(bool debug, std::string prefix) : debug_(debug), prefix_(std::move(prefix)) {}
  void write(std::string_view level, std::string_view msg, const std::source_location& loc);

  bool debug_;
  std::string prefix_;
};

// A line on standard error without prefix: local date and time, the text and a
// line feed. Used for reports that do not come from the diagnostic log.
void plainErrorLine(std::string_view text);

}  // namespace skarnwell

template <>
struct fmt::formatter<skarnwell::Lines> : fmt::formatter<std::string_view> {
  template <class Ctx>
  auto format(const skarnwell::Lines& v, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(v.text, ctx);
  }
};

template <>
struct fmt::formatter<skarnwell::logdetail::OneLineText> : fmt::formatter<std::string_view> {
  template <class Ctx>
  auto format(const skarnwell::logdetail::OneLineText& v, Ctx& ctx) const {
    if (!skarnwell::needsOneLine(v.text)) {
      return fmt::formatter<std::string_view>::format(v.text, ctx);
    }
    return fmt::formatter<std::string_view>::format(skarnwell::oneLine(v.text), ctx);
  }
};
