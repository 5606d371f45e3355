#include "base/log_timestamp.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

#include "support/scoped_environment.h"

namespace veldcast {
namespace {

// TZ set to a POSIX zone rule (no zone file needed) for the life of the object;
// localtime_r reads TZ only when tzset() is called.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& rule) : zone_(std::in_place, "TZ", rule) { tzset(); }
  ~ScopedTimeZone() {
    zone_.reset();
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<testing::ScopedEnvironment> zone_;
};

constexpr std::int64_t k2040 = 2208988800;  // 2040-01-01T00:00:00Z

// Instants on both sides of the end of a 32-bit time_t (2038-01-19T03:14:07Z),
// in zones east and west of UTC and in one with summer time.
TEST(LogTimestamp, LocalTimeWithItsOffsetBeforeAndAfter2038) {
  struct Case {
    std::int64_t unix_seconds;
    const char* zone;
    const char* stamp;
  };
  const Case cases[] = {
      {0, "UTC0", "1970-01-01T00:00:00+00:00"},
      {2147483647, "UTC0", "2038-01-19T03:14:07+00:00"},
      {2147483648, "UTC0", "2038-01-19T03:14:08+00:00"},
      {k2040, "UTC0", "2040-01-01T00:00:00+00:00"},
      {k2040, "<+0530>-5:30", "2040-01-01T05:30:00+05:30"},
      {k2040, "<-03>3", "2039-12-31T21:00:00-03:00"},
      {k2040, "CET-1CEST,M3.5.0,M10.5.0/3", "2040-01-01T01:00:00+01:00"},
      {k2040 + 182 * 86400 + 12 * 3600, "CET-1CEST,M3.5.0,M10.5.0/3", "2040-07-01T14:00:00+02:00"},
      {253402300799, "UTC0", "9999-12-31T23:59:59+00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.unix_seconds));
    ScopedTimeZone zone(c.zone);
    EXPECT_EQ(log_timestamp(c.unix_seconds), c.stamp);
  }
}

}  // namespace
}  // namespace veldcast
