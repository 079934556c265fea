#include "term/progress.h"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "base/textsafe.h"
#include "base/writeall.h"
#include "term/terminal.h"

namespace skarnwell {
namespace {

std::atomic<bool> gEnabled{false};
std::atomic<bool> gShown{false};

std::mutex& lineLock() {
  static std::mutex m;
  return m;
}

// Carriage return, then erase to the end of the line.
constexpr std::string_view kErase = "\r\033[K";

}  // namespace

bool progressWanted(bool debug) {
  if (debug || ::isatty(STDERR_FILENO) != 1) return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::string_view(term) != "dumb";
}

void enableProgress(bool on) {
  if (!on) eraseProgress();
  gEnabled = on;
}

void eraseProgress() {
  if (!gShown.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> g(lineLock());
  if (!gShown) return;
  (void)writeAll(STDERR_FILENO, kErase);
  gShown = false;
}

std::string progressText(std::string_view label, uint64_t read, std::optional<uint64_t> total) {
  const std::string safe = terminalSafe(label, false);
  if (total) return fmt::format("{}: {} of {}", safe, read, *total);
  return fmt::format("{}: {}", safe, read);
}

ProgressLine::ProgressLine(std::string label, Clock::time_point start)
    : label_(std::move(label)), start_(start) {}

ProgressLine::~ProgressLine() {
  eraseProgress();
}

void ProgressLine::update(uint64_t read, std::optional<uint64_t> total, Clock::time_point now) {
  if (!gEnabled || now - start_ < kQuiet || (drawn_ && now - *drawn_ < kEvery)) return;
  drawn_ = now;
  // A line that wrapped would leave its first part behind on every rewrite
  // and on the erase; the last column stays free too.
  const std::string text = progressText(label_, read, total);
  const std::string line =
      fmt::format("\r{}\033[K", fitColumns(text, terminalWidth(STDERR_FILENO) - 1));
  std::lock_guard<std::mutex> g(lineLock());
  (void)writeAll(STDERR_FILENO, line);
  gShown = true;
}

}  // namespace skarnwell
