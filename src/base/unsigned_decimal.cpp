/*
 * Turns digits into a number one at a time, checking the limit before each step.
 */
#include "base/unsigned_decimal.h"

#include "base/ascii.h"

namespace veldcast {

std::expected<std::uint64_t, std::string> parse_unsigned_decimal(std::string_view text,
                                                                 std::uint64_t max) {
  if (text.empty()) return std::unexpected("cannot parse integer from empty string");
  if (text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty()) return std::unexpected("invalid digit found in string");
  }
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_ascii_digit(c)) return std::unexpected("invalid digit found in string");
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so the limit is judged without computing the larger number. With
    // max 255 and value 25, digit 5 passes (250 / 10 = 25) but digit 6 fails (249 / 10 = 24).
    if (value > (max - digit) / 10) return std::unexpected("number too large to fit in target type");
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace veldcast
