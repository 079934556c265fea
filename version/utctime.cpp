#include "version/utctime.h"

#include <fmt/format.h>

namespace version {
namespace {

// Seconds from 1970-01-01 back to 0001-01-01.
constexpr int64_t kZeroTimeSeconds = -62135596800;

int64_t floorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

std::string FormatUTC(std::optional<int64_t> seconds) {
  const int64_t secs = seconds.value_or(kZeroTimeSeconds);
  // Split without multiplying back, which could overflow at the range's ends.
  int64_t days = secs / 86400;
  int64_t sod = secs % 86400;
  if (sod < 0) {
    sod += 86400;
    --days;
  }

  // Civil date from a day count, in 400-year eras starting on March 1.
  const int64_t z = days + 719468;
  const int64_t era = floorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

  const std::string yearText = year < 0 ? fmt::format("-{:04}", -year) : fmt::format("{:04}", year);
  return fmt::format("{}-{:02}-{:02} {:02}:{:02}:{:02} +0000 UTC", yearText, month, day, sod / 3600,
                     sod % 3600 / 60, sod % 60);
}

}  // namespace version
