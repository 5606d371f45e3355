#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"

namespace veldcast {

// The date pattern of the feed file, for lastBuildDate and pubDate.
inline constexpr char FEED_DATE_FORMAT[] = "%a, %d %b %Y %H:%M:%S %z";

// Unix seconds as FEED_DATE_FORMAT in UTC, e.g. "Tue, 14 Dec 2021 13:52:07 +0000".
// Years 0000 to 9999 only; anything outside gives a kParse error.
std::expected<std::string, Error> format_feed_date(std::int64_t unix_seconds);

// Whether format_feed_date can write `unix_seconds`: nothing, or its error.
std::expected<void, Error> check_feed_date(std::int64_t unix_seconds);

// A text in FEED_DATE_FORMAT (English names whatever the locale, any numeric
// offset) as the Unix seconds it denotes; a kParse error when it does not parse,
// and "input is out of range" for an instant that format_feed_date refuses, so
// that every date read back can be written again.
std::expected<std::int64_t, Error> parse_feed_date(std::string_view text);

}  // namespace veldcast
