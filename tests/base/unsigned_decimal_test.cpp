/*
 * Checks parse_unsigned_decimal against a table of input text, inclusive upper bound and expected
 * outcome, which is either the parsed value or an exact error message. A single loop feeds the
 * rows to the parser, so a new case needs only a new row. The rows fix the accepted grammar and
 * also which error is reported when an input is both malformed and too large.
 */
#include "base/unsigned_decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <limits>
#include <string>

namespace veldcast {
namespace {

// With this bound only the 64-bit type itself limits the value: 18446744073709551615 passes and
// the next number is too large.
constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();
const std::string kInvalid = "invalid digit found in string";
// Covers values over the caller's bound and values over 64 bits alike. With max 4294967295,
// "4294967x" reaches the x while still in range and is invalid, but "42949672950x" has passed the
// bound before its x.
const std::string kTooLarge = "number too large to fit in target type";

TEST(ParseUnsignedDecimal, AcceptsAnOptionalPlusAndDigitsOnly) {
  struct Case {
    std::string text;
    std::uint64_t max;
    std::expected<std::uint64_t, std::string> result;
  };
  const Case cases[] = {
      {"0", kUnbounded, 0},
      {"48000000", kUnbounded, 48000000},
      {"+12", kUnbounded, 12},
      {"000123", kUnbounded, 123},
      {"18446744073709551615", kUnbounded, 18446744073709551615u},
      {"18446744073709551616", kUnbounded, std::unexpected(kTooLarge)},
      {"99999999999999999999999", kUnbounded, std::unexpected(kTooLarge)},
      {"", kUnbounded, std::unexpected("cannot parse integer from empty string")},
      {"+", kUnbounded, std::unexpected(kInvalid)},
      {"-", kUnbounded, std::unexpected(kInvalid)},
      {"-12", kUnbounded, std::unexpected(kInvalid)},
      {"++12", kUnbounded, std::unexpected(kInvalid)},
      {" 12", kUnbounded, std::unexpected(kInvalid)},
      {"12 bytes", kUnbounded, std::unexpected(kInvalid)},
      {"1_000", kUnbounded, std::unexpected(kInvalid)},
      {"0x10", kUnbounded, std::unexpected(kInvalid)},
      {"\xd9\xa4", kUnbounded, std::unexpected(kInvalid)},  // ARABIC-INDIC DIGIT FOUR
      // The bound is inclusive, whatever leading zeros come first.
      {"4294967295", 4294967295u, 4294967295u},
      {"0004294967295", 4294967295u, 4294967295u},
      {"4294967296", 4294967295u, std::unexpected(kTooLarge)},
      // The first offending character decides.
      {"4294967x", 4294967295u, std::unexpected(kInvalid)},
      {"42949672950x", 4294967295u, std::unexpected(kTooLarge)},
  };
  for (const Case& c : cases) {
    // Compares whole std::expected objects, so a value where an error was due fails too.
    EXPECT_EQ(parse_unsigned_decimal(c.text, c.max), c.result) << c.text << " max " << c.max;
  }
}

}  // namespace
}  // namespace veldcast
