#pragma once

#include <cstdint>
#include <string>

namespace veldcast {

// The instant `unix_seconds` in the local time zone (TZ) as the log writes it:
// "%Y-%m-%dT%H:%M:%S" followed by the zone's offset as +HH:MM,
// e.g. "2040-01-01T01:00:00+01:00".
std::string log_timestamp(std::int64_t unix_seconds);

}  // namespace veldcast
