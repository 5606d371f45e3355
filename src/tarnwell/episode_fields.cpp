/*
 * Hands each field's text to a general parser with that field's limit or pattern, and passes the
 * parser's message on unchanged.
 */
#include "tarnwell/episode_fields.h"

#include <limits>
#include <utility>

#include "base/date_pattern.h"
#include "base/unsigned_decimal.h"

namespace veldcast::tarnwell {

std::expected<std::uint16_t, std::string> parse_episode_id(std::string_view text) {
  auto value = parse_unsigned_decimal(text, std::numeric_limits<std::uint16_t>::max());
  if (!value) return std::unexpected(std::move(value.error()));
  // The limit above makes this cast lossless: "65536" has already failed.
  return static_cast<std::uint16_t>(*value);
}

std::expected<std::int64_t, std::string> parse_episode_date(std::string_view text) {
  return parse_date_pattern(text, "%Y-%m-%d");
}

}  // namespace veldcast::tarnwell
