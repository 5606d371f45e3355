#include "rss/feed_date.h"

#include <utility>

#include "base/date_pattern.h"

namespace veldcast {

namespace {

// 0000-01-01T00:00:00Z and 9999-12-31T23:59:59Z.
constexpr std::int64_t kFirstFormattable = -62167219200;
constexpr std::int64_t kLastFormattable = 253402300799;

}  // namespace

std::expected<std::string, Error> format_feed_date(std::int64_t unix_seconds) {
  if (auto writable = check_feed_date(unix_seconds); !writable) {
    return std::unexpected(std::move(writable.error()));
  }
  return format_date_pattern(unix_seconds, FEED_DATE_FORMAT);
}

std::expected<void, Error> check_feed_date(std::int64_t unix_seconds) {
  if (unix_seconds < kFirstFormattable || unix_seconds > kLastFormattable) {
    return std::unexpected(
        Error::date_format("timestamp " + std::to_string(unix_seconds) + " is out of range"));
  }
  return {};
}

std::expected<std::int64_t, Error> parse_feed_date(std::string_view text) {
  auto seconds = parse_date_pattern(text, FEED_DATE_FORMAT);
  if (!seconds) return std::unexpected(Error::date_parse(seconds.error()));
  // An instant that could be read but never written again would make every
  // later run fail when it writes the feed; it is refused here instead.
  if (*seconds < kFirstFormattable || *seconds > kLastFormattable) {
    return std::unexpected(Error::date_parse("input is out of range"));
  }
  return *seconds;
}

}  // namespace veldcast
