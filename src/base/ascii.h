#pragma once

namespace veldcast {

// Character classes of ASCII alone, whatever the locale: bytes of 0x80 and up
// belong to none of them.

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

constexpr bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }

// Space, tab, line feed, carriage return, vertical tab and form feed.
constexpr bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

constexpr char to_ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char to_ascii_upper(char c) {
  return is_ascii_lower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace veldcast
