/*
 * Turns a finite double into the shortest decimal text that reads back as the same value. Both
 * public functions write the sign and zero themselves, then hand the magnitude to one shared step
 * that splits it into bare digits and the place of the decimal point. They differ only in how they
 * lay these out.
 */
#include "json/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace veldcast::json {

namespace {

// The shortest round-trip digits of a non-zero finite |value| and the decimal
// exponent of the first one: value = 0.DIGITS × 10^point.
struct Decimal {
  std::string digits;
  int point = 0;
};

Decimal shortest_decimal(double magnitude) {
  // A shortest double has at most 17 digits, a point and an exponent such as e-308, so 64 bytes
  // suffice and the error code is not looked at.
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = text.find('e');

  Decimal decimal;
  for (char c : text.substr(0, e)) {
    if (c != '.') decimal.digits += c;
  }
  int exponent = 0;
  const std::string_view exponent_text = text.substr(e + 1);
  // from_chars accepts a leading minus but not a plus, so the plus is stepped over.
  const char* first = exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0);
  std::from_chars(first, exponent_text.data() + exponent_text.size(), exponent);
  // to_chars puts the point after the first digit, Decimal before it: 12.5 arrives as 1.25e+01 and
  // becomes digits 125 with point 2.
  decimal.point = exponent + 1;
  return decimal;
}

// The first digit, then the others after a point when there are any.
std::string mantissa_text(const std::string& digits) {
  if (digits.size() == 1) return digits;
  return digits.substr(0, 1) + "." + digits.substr(1);
}

}  // namespace

std::string shortest_scientific_text(double value) {
  std::string text = std::signbit(value) ? "-" : "";
  if (value == 0) return text + "0.0";
  const Decimal decimal = shortest_decimal(std::abs(value));
  return text + mantissa_text(decimal.digits) + "e" + std::to_string(decimal.point - 1);
}

std::string shortest_float_text(double value) {
  // signbit also sees the minus of -0.0, which a comparison with zero would miss.
  std::string text = std::signbit(value) ? "-" : "";
  if (value == 0) return text + "0.0";

  const Decimal decimal = shortest_decimal(std::abs(value));
  const std::string& digits = decimal.digits;
  const int length = static_cast<int>(digits.size());
  const int point = decimal.point;

  // 1e15 has point 16 and is written out in full; 1e16 has point 17 and takes the exponent form.
  if (point >= length && point <= 16) {
    // 1234e7 -> 12340000000.0
    text += digits;
    text.append(static_cast<std::size_t>(point - length), '0');
    text += ".0";
  } else if (point > 0 && point <= 16) {
    // 1234e-2 -> 12.34
    text += digits.substr(0, static_cast<std::size_t>(point));
    text += '.';
    text += digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    // 1234e-6 -> 0.001234
    text += "0.";
    text.append(static_cast<std::size_t>(-point), '0');
    text += digits;
  } else {
    // 1e30, 1234e30 -> 1.234e33
    text += mantissa_text(digits) + "e" + std::to_string(point - 1);
  }
  return text;
}

}  // namespace veldcast::json
