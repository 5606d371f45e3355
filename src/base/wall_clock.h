#pragma once

#include <cstdint>
#include <ctime>

namespace veldcast {

// The program reads the wall clock only through this file. On the 32-bit ports
// (i386, armhf) the build asks glibc for a 64-bit time_t (_TIME_BITS=64), and
// with it for the 64-bit clock_gettime, so that the clock goes on past
// 2038-01-19T03:14:07Z; std::chrono::system_clock::now() would not, since the
// 32-bit libstdc++ reads the clock through the 32-bit call.
static_assert(sizeof(std::time_t) >= 8, "the wall clock needs a 64-bit time_t (build with _TIME_BITS=64)");

// The current time (CLOCK_REALTIME) as whole seconds since 1970-01-01T00:00:00Z.
std::int64_t unix_seconds_now();

}  // namespace veldcast
