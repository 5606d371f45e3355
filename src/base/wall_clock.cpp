#include "base/wall_clock.h"

#include <time.h>

namespace veldcast {

std::int64_t unix_seconds_now() {
  timespec now{};
  // CLOCK_REALTIME is always there, and with a 64-bit time_t every instant
  // fits: the call cannot fail.
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec);
}

}  // namespace veldcast
