#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace veldcast {

// Parses `text` by a strftime-style `pattern` and returns the Unix seconds it
// denotes (UTC; a %z offset is applied). Supported: %Y %m %d %H %M %S (numbers,
// whitespace before each skipped), %a %b (English names, any case), %z (+HHMM),
// a space (any run of whitespace, also none) and literal characters. Missing
// time-of-day fields are 0. On failure returns one of the messages:
//   "premature end of input", "input contains invalid characters",
//   "trailing input", "input is out of range",
//   "no possible date and time matching input" (e.g. a weekday that does not fit).
std::expected<std::int64_t, std::string> parse_date_pattern(std::string_view text,
                                                            std::string_view pattern);

// Writes Unix seconds in UTC by the same kind of pattern: %Y (at least four
// digits), %m %d %H %M %S (two digits), %a %b (English three-letter names,
// "Tue", "Dec"), %z ("+0000"); any other character stands for itself.
std::string format_date_pattern(std::int64_t unix_seconds, std::string_view pattern);

}  // namespace veldcast
