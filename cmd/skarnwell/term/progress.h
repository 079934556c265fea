// A line on standard error that shows how far a slow list query has come:
// rewritten in place while the query runs, and erased before anything else
// is written and when the query ends, so that nothing of it stays.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace skarnwell {

// Whether this run may show the line: standard error is a terminal, the
// debug log is off (its lines say the same) and TERM is not "dumb".
bool progressWanted(bool debug);

// Turns the line on or off for the rest of the run (off at start).
void enableProgress(bool on);

// Erases the line if it shows. Everything that writes to standard output or
// standard error calls it first.
void eraseProgress();

// "Reading VLANs of site 12: 1200 of 4094", or without a total the number
// read so far; the label made safe for a terminal.
std::string progressText(std::string_view label, uint64_t read, std::optional<uint64_t> total);

// The line of one query: shown once the query has taken longer than half a
// second, rewritten at most ten times a second, erased at the end.
class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ProgressLine(std::string label, Clock::time_point start = Clock::now());
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void update(uint64_t read, std::optional<uint64_t> total, Clock::time_point now = Clock::now());

  static constexpr auto kQuiet = std::chrono::milliseconds(500);
  static constexpr auto kEvery = std::chrono::milliseconds(100);

 private:
  std::string label_;
  Clock::time_point start_;
  std::optional<Clock::time_point> drawn_;
};

}  // namespace skarnwell
