#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace veldcast::utils {

// A size as servers and feeds write it: an optional "+", then one or more ASCII
// digits and nothing else (leading zeros allowed), at most 18446744073709551615.
// Anything else, a "-" sign, spaces or an empty text included, gives nothing.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);

}  // namespace veldcast::utils
