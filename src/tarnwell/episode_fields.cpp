#include "tarnwell/episode_fields.h"

#include <limits>

#include "base/date_pattern.h"

namespace veldcast::tarnwell {

std::expected<std::uint16_t, std::string> parse_episode_id(std::string_view text) {
  if (text.empty()) return std::unexpected("cannot parse integer from empty string");
  if (text == "+" || text == "-") return std::unexpected("invalid digit found in string");
  if (text.front() == '+') text.remove_prefix(1);

  constexpr unsigned kMax = std::numeric_limits<std::uint16_t>::max();
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::unexpected("invalid digit found in string");
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > kMax) return std::unexpected("number too large to fit in target type");
  }
  return static_cast<std::uint16_t>(value);
}

std::expected<std::int64_t, std::string> parse_episode_date(std::string_view text) {
  return parse_date_pattern(text, "%Y-%m-%d");
}

}  // namespace veldcast::tarnwell
