#include "rss/feed_date.h"

#include <array>
#include <chrono>
#include <cstdio>

#include "base/date_pattern.h"

namespace veldcast {

namespace {

constexpr std::array<const char*, 7> kWeekdayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// 0000-01-01T00:00:00Z and 9999-12-31T23:59:59Z.
constexpr std::int64_t kFirstFormattable = -62167219200;
constexpr std::int64_t kLastFormattable = 253402300799;

}  // namespace

std::expected<std::string, Error> format_feed_date(std::int64_t unix_seconds) {
  using namespace std::chrono;
  if (unix_seconds < kFirstFormattable || unix_seconds > kLastFormattable) {
    std::string message = "timestamp " + std::to_string(unix_seconds) + " is out of range";
    return std::unexpected(Error(Error::Kind::kParse, message, "Format(" + quote_literal(message) + ")"));
  }
  const sys_seconds instant{seconds{unix_seconds}};
  const sys_days day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss time{instant - day};
  const weekday week_day{day};

  char text[40];
  std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d +0000",
                kWeekdayNames[week_day.c_encoding()], static_cast<unsigned>(date.day()),
                kMonthNames[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return std::string(text);
}

std::expected<std::int64_t, Error> parse_feed_date(std::string_view text) {
  auto seconds = parse_date_pattern(text, FEED_DATE_FORMAT);
  if (!seconds) {
    return std::unexpected(
        Error(Error::Kind::kParse, seconds.error(), "ParseError(" + quote_literal(seconds.error()) + ")"));
  }
  return *seconds;
}

}  // namespace veldcast
