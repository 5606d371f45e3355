/*
 * Applies JSON's token rules straight to the raw text, to give the message and offset of an error
 * and to find numbers that must be reworded before parsing. The functions share no state and work
 * only on the text and positions passed in. String checking hands each escape to a helper, which
 * reads its hex digits through another. The search for numbers steps over strings, measures each
 * number with the same scan that reports number errors, and swaps those the parser cannot take for
 * shortest scientific text or 0.
 */
#include "json/json_lexer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

#include "base/ascii.h"
#include "base/utf8.h"
#include "json/float_text.h"

namespace veldcast::json {

namespace {

constexpr char kEofInString[] = "EOF while parsing a string";
constexpr char kEofInValue[] = "EOF while parsing a value";
constexpr char kInvalidEscape[] = "invalid escape";
constexpr char kInvalidNumber[] = "invalid number";

int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits at `at`; advances `at` past the digits read.
std::optional<JsonSyntaxError> read_hex4(std::string_view text, std::size_t& at, unsigned& value) {
  // Needs `at` no greater than the text's size, or the unsigned subtraction wraps. With fewer than
  // four bytes left, the end of input is reported even if one of them is not a hex digit.
  if (text.size() - at < 4) return JsonSyntaxError{kEofInString, text.size()};
  value = 0;
  for (int k = 0; k < 4; ++k) {
    const int digit = hex_value(text[at++]);
    if (digit < 0) return JsonSyntaxError{kInvalidEscape, at};
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return std::nullopt;
}

bool is_trailing_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool is_leading_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

constexpr char kLoneSurrogate[] = "lone leading surrogate in hex escape";
constexpr char kEndOfHexEscape[] = "unexpected end of hex escape";

// The escape whose backslash lies just before `at`; advances `at` past it.
std::optional<JsonSyntaxError> check_escape(std::string_view text, std::size_t& at) {
  if (at == text.size()) return JsonSyntaxError{kEofInString, text.size()};
  const char kind = text[at++];
  switch (kind) {
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
      return std::nullopt;
    case 'u':
      break;
    default:
      return JsonSyntaxError{kInvalidEscape, at};
  }

  unsigned first = 0;
  if (auto error = read_hex4(text, at, first)) return error;
  if (is_trailing_surrogate(first)) return JsonSyntaxError{kLoneSurrogate, at};
  if (!is_leading_surrogate(first)) return std::nullopt;

  for (char expected : {'\\', 'u'}) {
    if (at == text.size()) return JsonSyntaxError{kEofInString, text.size()};
    if (text[at++] != expected) return JsonSyntaxError{kEndOfHexEscape, at};
  }
  unsigned second = 0;
  if (auto error = read_hex4(text, at, second)) return error;
  if (!is_trailing_surrogate(second)) return JsonSyntaxError{kLoneSurrogate, at};
  return std::nullopt;
}

// Decimal exponent of a well-formed number token: the magnitude is at least 1
// when it is positive. Used only to tell overflow from underflow.
long long magnitude_exponent(std::string_view token) {
  // The result is the power of ten when the value is written as 0.DIGITS. For 0.00123e5 there is 1
  // integer digit, the first significant digit has index 3 and the exponent is 5, so 1 - 3 + 5 =
  // 3, and the value is 0.123 × 10^3.
  std::size_t at = token.front() == '-' ? 1 : 0;
  long long integer_digits = 0;
  long long first_significant = -1;  // index among all mantissa digits
  long long index = 0;
  // Without a point this is npos, so every digit counts as an integer digit.
  const std::size_t dot = token.find('.');
  for (; at < token.size() && (is_ascii_digit(token[at]) || token[at] == '.'); ++at) {
    if (token[at] == '.') continue;
    if (first_significant < 0 && token[at] != '0') first_significant = index;
    if (at < dot) ++integer_digits;
    ++index;
  }
  // A mantissa of zeros alone can never overflow, whatever its exponent.
  if (first_significant < 0) return std::numeric_limits<long long>::min();

  long long exponent = 0;
  if (at < token.size()) {  // 'e' or 'E'
    ++at;
    bool negative = false;
    if (token[at] == '+' || token[at] == '-') negative = token[at++] == '-';
    for (; at < token.size(); ++at) {
      // Further digits are dropped once the exponent reaches a billion, so a very long exponent
      // cannot overflow the integer and still settles the sign of the result.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (token[at] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return integer_digits - first_significant + exponent;
}

// Whether the parser should not see this well-formed number as it stands: its
// own overflow guard refuses long integers and large exponents even where the
// value is in range, and its exponent arithmetic is only safe for short tokens.
// Below these bounds it takes every number.
bool parser_cannot_take(std::string_view token) {
  if (token.size() > 100) return true;
  const std::size_t e = token.find_first_of("eE");
  if (e == std::string_view::npos) return false;
  std::size_t at = e + 1;
  if (token[at] == '+' || token[at] == '-') ++at;
  while (at < token.size() && token[at] == '0') ++at;
  // Leading zeros of the exponent do not count: e-007 leaves one digit and passes, e0100 leaves
  // three and does not.
  return token.size() - at > 2;
}

std::size_t skip_string(std::string_view text, std::size_t quote) {
  std::size_t i = quote + 1;
  while (i < text.size()) {
    if (text[i] == '\\') {
      // The byte after a backslash is skipped unseen, so an escaped quote does not end the string.
      // This may step past the end, which is why the fallback returns the text's size and not `i`.
      i += 2;
    } else if (text[i] == '"') {
      return i + 1;
    } else {
      ++i;
    }
  }
  return text.size();
}

}  // namespace

bool is_json_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_json_whitespace(std::string_view text, std::size_t at) {
  while (at < text.size() && is_json_whitespace(text[at])) ++at;
  return at;
}

char previous_token_byte(std::string_view text, std::size_t at) {
  while (at > 0) {
    --at;
    if (!is_json_whitespace(text[at])) return text[at];
  }
  return '\0';
}

std::size_t find_string_start(std::string_view text, std::size_t inside) {
  // The test comes before the decrement takes effect in the body, so the walk covers inside - 1
  // down to 0 without wrapping.
  for (std::size_t quote = inside; quote-- > 0;) {
    if (text[quote] != '"') continue;
    // Backslashes pair up from the left, so an odd run means the quote itself is escaped and an
    // even run, none included, means it is a real one.
    std::size_t backslashes = 0;
    while (backslashes < quote && text[quote - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote;
  }
  return 0;
}

std::optional<JsonSyntaxError> check_string(std::string_view text, std::size_t quote) {
  std::size_t at = quote + 1;
  std::size_t segment = at;  // start of the raw bytes since the last escape
  // Bad UTF-8 only clears this flag and the walk goes on, so a control character or bad escape
  // further along is reported in its place.
  bool utf8 = true;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') {
      utf8 = utf8 && is_valid_utf8(text.substr(segment, at - segment));
      ++at;
      if (!utf8) return JsonSyntaxError{"invalid unicode code point", at};
      return std::nullopt;
    }
    if (c == '\\') {
      utf8 = utf8 && is_valid_utf8(text.substr(segment, at - segment));
      ++at;
      if (auto error = check_escape(text, at)) return error;
      segment = at;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      return JsonSyntaxError{"control character (\\u0000-\\u001F) found while parsing a string",
                             at + 1};
    } else {
      ++at;
    }
  }
  return JsonSyntaxError{kEofInString, text.size()};
}

JsonNumberScan scan_number(std::string_view text, std::size_t start) {
  JsonNumberScan scan;
  const std::size_t size = text.size();
  std::size_t at = start;
  // Reads a byte without a bounds check, so `start` must lie inside the text.
  if (text[at] == '-') ++at;
  if (at == size) {
    scan.error = JsonSyntaxError{kEofInValue, size};
    return scan;
  }
  const char first = text[at++];
  if (first == '0') {
    if (at < size && is_ascii_digit(text[at])) {
      scan.error = JsonSyntaxError{kInvalidNumber, at + 1};
      return scan;
    }
  } else if (is_ascii_digit(first)) {
    while (at < size && is_ascii_digit(text[at])) ++at;
  } else {
    scan.error = JsonSyntaxError{kInvalidNumber, at};
    return scan;
  }

  if (at < size && text[at] == '.') {
    ++at;
    if (at == size || !is_ascii_digit(text[at])) {
      scan.error = at == size ? JsonSyntaxError{kEofInValue, size} : JsonSyntaxError{kInvalidNumber, at + 1};
      return scan;
    }
    while (at < size && is_ascii_digit(text[at])) ++at;
  }
  if (at < size && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < size && (text[at] == '+' || text[at] == '-')) ++at;
    if (at == size) {
      scan.error = JsonSyntaxError{kEofInValue, size};
      return scan;
    }
    if (!is_ascii_digit(text[at++])) {
      scan.error = JsonSyntaxError{kInvalidNumber, at};
      return scan;
    }
    while (at < size && is_ascii_digit(text[at])) ++at;
  }
  // Set only once the token's shape is known to be good; after a malformed number it is still 0,
  // so callers look at the error first.
  scan.end = at;

  const std::string_view token = text.substr(start, at - start);
  const auto result = std::from_chars(token.data(), token.data() + token.size(), scan.value);
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars reports too large and too small alike and leaves the value untouched. The
    // exponent tells them apart: 1e400 gives 401 and is an error, 1e-400 gives -399 and becomes a
    // zero that keeps its sign.
    if (magnitude_exponent(token) > 0) {
      scan.out_of_range = true;
      scan.error = JsonSyntaxError{"number out of range", at};
    } else {
      scan.value = token.front() == '-' ? -0.0 : 0.0;
    }
  }
  return scan;
}

std::optional<JsonSyntaxError> check_array_end(std::string_view text, std::size_t at) {
  const std::size_t size = text.size();
  at = skip_json_whitespace(text, at);
  if (at == size) return JsonSyntaxError{"EOF while parsing a list", size};
  if (text[at] == ']') return std::nullopt;
  if (text[at] != ',') return JsonSyntaxError{"expected `,` or `]`", at + 1};
  // Any further element is an error too: after the last one, ", ]" is a trailing comma, while ",
  // 2" is trailing characters, counted up to the 2.
  at = skip_json_whitespace(text, at + 1);
  if (at < size && text[at] == ']') return JsonSyntaxError{"trailing comma", at + 1};
  return JsonSyntaxError{"trailing characters", at < size ? at + 1 : size};
}

std::vector<JsonNumberRewrite> find_numbers_to_rewrite(std::string_view text) {
  std::vector<JsonNumberRewrite> rewrites;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') {
      at = skip_string(text, at);
    } else if (c == '-' || is_ascii_digit(c)) {
      const JsonNumberScan scan = scan_number(text, at);
      if (scan.error && !scan.out_of_range) {
        // A malformed number is left as it stands, and the search resumes after the bytes already
        // read. Taking the larger value means it moves on by at least one byte.
        at = std::max(at + 1, scan.error->offset);
        continue;
      }
      const std::string_view token = text.substr(at, scan.end - at);
      if (parser_cannot_take(token)) {
        // A number out of range stands in as 0; the reader knows it by its place.
        std::string replacement = scan.out_of_range ? "0" : shortest_scientific_text(scan.value);
        // The new text must fit in the token's place. 1.0e300 becomes 1e300 and two spaces; 1e300
        // is already shortest and stays.
        if (replacement != token && replacement.size() <= token.size()) {
          // Padding keeps every later byte at its old offset, so positions found in the rewritten
          // text still fit the original.
          replacement.resize(token.size(), ' ');
          rewrites.push_back({at, scan.end, std::move(replacement), scan.out_of_range});
        }
      }
      at = scan.end;
    } else {
      ++at;
    }
  }
  return rewrites;
}

}  // namespace veldcast::json
