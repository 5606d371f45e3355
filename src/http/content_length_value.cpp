/*
 * Checks that only digits remain after an optional "+", then converts them.
 */
#include "http/content_length_value.h"

#include <charconv>

namespace veldcast::http {

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  // Only one sign is dropped, so "++5" fails the digit check.
  if (value.starts_with('+')) value.remove_prefix(1);
  // from_chars would accept a leading "-"; only digits may remain.
  if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
  // Catches overflow: 18446744073709551616 is out of range.
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return length;
}

}  // namespace veldcast::http
