#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <string_view>

namespace veldcast {

// A whole number as feeds, servers and archive records write it: an optional
// "+", then one or more ASCII digits and nothing else (leading zeros allowed),
// at most `max`. Read left to right, the first offending character decides the
// message: "invalid digit found in string" (a "-" sign, a space, a lone "+") or
// "number too large to fit in target type"; an empty text gives
// "cannot parse integer from empty string".
std::expected<std::uint64_t, std::string> parse_unsigned_decimal(
    std::string_view text, std::uint64_t max = std::numeric_limits<std::uint64_t>::max());

}  // namespace veldcast
