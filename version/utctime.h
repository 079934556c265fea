// Text form of a point in time in UTC, to the second.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace version {

// Formats seconds since 1970-01-01 00:00:00 UTC as
// "YYYY-MM-DD hh:mm:ss +0000 UTC"; nullopt is the zero point in time,
// 0001-01-01 00:00:00. Covers the whole 64-bit range (proleptic Gregorian).
std::string FormatUTC(std::optional<int64_t> seconds);

}  // namespace version
