#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace veldcast::tarnwell {

// The two record fields that arrive as text but are held as numbers. On failure
// each returns the message that the record decoder reports.

// Decimal digits after at most one "+", at most 65535, with the messages of
// parse_unsigned_decimal.
std::expected<std::uint16_t, std::string> parse_episode_id(std::string_view text);

// A "%Y-%m-%d" date; returns the Unix time of 00:00:00 UTC on that day.
std::expected<std::int64_t, std::string> parse_episode_date(std::string_view text);

}  // namespace veldcast::tarnwell
