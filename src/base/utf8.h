#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veldcast {

// Well-formed UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates,
// nothing above U+10FFFF.

// The length of the well-formed sequence that begins `text` (1 for ASCII), or
// 0 when `text` is empty or begins with a byte that starts none.
std::size_t utf8_sequence_length(std::string_view text);

bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 bytes of `code_point`, which must be at most U+10FFFF.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace veldcast
