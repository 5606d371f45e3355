#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace veldcast::http {

// A Content-Length value: an optional "+", then one or more ASCII digits and
// nothing else (leading zeros allowed), at most 18446744073709551615. Anything
// else, a "-" sign, spaces or an empty value included, gives nothing.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

}  // namespace veldcast::http
