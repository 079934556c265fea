#include "term/log.h"

#include <unistd.h>

#include <ctime>

#include "base/writeall.h"
#include "term/progress.h"

namespace skarnwell {
namespace {

// Header forms of a line, chosen by the debug switch.
struct HeaderFlags {
  bool utcDateTime;
  bool micros;
  bool sourceLocation;
};
constexpr HeaderFlags kStdlibLogFlags[2] = {
    {true, true, false},  // debug off
    {true, true, true},   // debug on
};

std::mutex& stderrLock() {
  static std::mutex m;
  return m;
}

long long nowMicros() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace

Logger Logger::setup(bool debug, std::string_view prefix) {
  while (!prefix.empty() && (prefix.back() == ' ' || prefix.back() == '\t')) {
    prefix.remove_suffix(1);
  }
  std::string p(prefix);
  p.push_back(' ');
  return Logger(debug, std::move(p));
}

std::string Logger::formatLine(std::string_view level, std::string_view msg,
                               const std::source_location& loc, long long unixMicros) const {
  const HeaderFlags& flags = kStdlibLogFlags[debug_ ? 1 : 0];
  std::string line;
  line.reserve(prefix_.size() + msg.size() + 96);
  line += prefix_;
  if (flags.utcDateTime) {
    time_t secs = static_cast<time_t>(unixMicros / 1000000);
    tm t{};
    gmtime_r(&secs, &t);
    fmt::format_to(std::back_inserter(line), "{:04d}/{:02d}/{:02d} {:02d}:{:02d}:{:02d}",
                   t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    if (flags.micros) fmt::format_to(std::back_inserter(line), ".{:06d}", unixMicros % 1000000);
    line.push_back(' ');
  }
  if (flags.sourceLocation) {
    fmt::format_to(std::back_inserter(line), "{}:{}: ", loc.file_name(), loc.line());
  }
  line.push_back('[');
  line += level;
  line += "] ";
  line += msg;
  line.push_back('\n');
  return line;
}

void Logger::write(std::string_view level, std::string_view msg, const std::source_location& loc) {
  std::string line = formatLine(level, msg, loc, nowMicros());
  eraseProgress();
  std::lock_guard<std::mutex> g(stderrLock());
  (void)writeAll(STDERR_FILENO, line);  // a failed write to standard error is ignored
}

void plainErrorLine(std::string_view text) {
  time_t secs = time(nullptr);
  tm t{};
  localtime_r(&secs, &t);
  std::string line = fmt::format("{:04d}/{:02d}/{:02d} {:02d}:{:02d}:{:02d} ", t.tm_year + 1900,
                                 t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  line += text;
  line.push_back('\n');
  eraseProgress();
  std::lock_guard<std::mutex> g(stderrLock());
  (void)writeAll(STDERR_FILENO, line);
}

}  // namespace skarnwell
