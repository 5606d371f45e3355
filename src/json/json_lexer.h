#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldcast::json {

// Token rules of JSON text that the record's reader applies itself, on top of
// the parser: they give the exact message and place of an error where the
// parser's own report is too coarse, and find the numbers the parser would
// get wrong.
//
// An offset here is a count of bytes of the text read when the reader stops:
// an error about a byte that was looked at counts that byte as read.

struct JsonSyntaxError {
  std::string message;
  std::size_t offset = 0;
};

// Space, tab, line feed and carriage return; nothing else.
bool is_json_whitespace(char c);
std::size_t skip_json_whitespace(std::string_view text, std::size_t at);
// The last byte before `at` that is not whitespace, or '\0' at the start.
char previous_token_byte(std::string_view text, std::size_t at);

// The opening quote of the string that `inside` (a byte after it) belongs to,
// given that the text from that quote to `inside` is a well-formed string start.
std::size_t find_string_start(std::string_view text, std::size_t inside);

// The first error of the string that opens at `quote`: end of input, a raw
// control character, a bad escape or surrogate, and only after the closing
// quote, text that is not UTF-8. None for a well-formed string.
std::optional<JsonSyntaxError> check_string(std::string_view text, std::size_t quote);

// A number token starting at `start` ('-' or a digit).
struct JsonNumberScan {
  std::size_t end = 0;                    // one past the token, unless malformed
  std::optional<JsonSyntaxError> error;   // a malformed or out-of-range number
  bool out_of_range = false;              // well-formed, but beyond the range of a double
  double value = 0;                       // when there is no error
};
JsonNumberScan scan_number(std::string_view text, std::size_t start);

// What must follow the last element of an array of fixed length, from `at`
// (after that element): only whitespace and the closing bracket.
std::optional<JsonSyntaxError> check_array_end(std::string_view text, std::size_t at);

// A number the parser should not see as it stands: a token of more than 100
// characters or with an exponent of three digits, which its overflow guard
// refuses, whether or not the value is in range. Rewritten in place to
// `replacement`: the same number in its shortest form, or 0 for a number beyond
// the range of a double (`out_of_range`), padded with spaces to the token's length.
struct JsonNumberRewrite {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string replacement;
  bool out_of_range = false;
};
std::vector<JsonNumberRewrite> find_numbers_to_rewrite(std::string_view text);

}  // namespace veldcast::json
