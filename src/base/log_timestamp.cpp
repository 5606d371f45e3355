/*
 * Formats Unix seconds as the log's local time: strftime writes date and time, then the zone
 * offset is appended in the same buffer.
 */
#include "base/log_timestamp.h"

#include <cstdio>
#include <ctime>

namespace veldcast {

// Dates after 2038-01-19 need a 64-bit time_t on the 32-bit ports too (_TIME_BITS=64).
static_assert(sizeof(std::time_t) >= 8, "log_timestamp needs a 64-bit time_t");

std::string log_timestamp(std::int64_t unix_seconds) {
  const std::time_t instant = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
  localtime_r(&instant, &local);
  char stamp[48];
  std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  long offset_minutes = local.tm_gmtoff / 60;
  char sign = offset_minutes < 0 ? '-' : '+';
  // With the sign taken off first, quotient and remainder stay positive: -12600 s is -210 minutes,
  // printed as -03:30.
  if (offset_minutes < 0) offset_minutes = -offset_minutes;
  std::snprintf(stamp + length, sizeof stamp - length, "%c%02ld:%02ld", sign,
                offset_minutes / 60, offset_minutes % 60);
  return stamp;
}

}  // namespace veldcast
