#pragma once

#include <string>
#include <string_view>

namespace veldcast::url {

// Text as the URL parser reads it: a sequence of Unicode code points.

// Decodes UTF-8 as the WHATWG Encoding Standard's "UTF-8 decode without BOM"
// does: every ill-formed sequence becomes one U+FFFD, and a byte-order mark
// is kept as U+FEFF.
std::u32string utf8_decode(std::string_view bytes);

// The UTF-8 bytes of one code point, or of a whole text.
std::string utf8_encode(char32_t code_point);
std::string utf8_encode(std::u32string_view text);

inline bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
inline bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}
inline bool is_ascii_alpha(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}
inline bool is_ascii_alphanumeric(char32_t c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
inline char32_t ascii_lower(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + 0x20 : c; }

}  // namespace veldcast::url
