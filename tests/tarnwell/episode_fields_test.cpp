/*
 * Checks the parsers for an episode's id and date against tables. A row pairs a text with the
 * number expected or with the exact error message, so the wording of the messages is under test as
 * well.
 */
#include "tarnwell/episode_fields.h"

#include <gtest/gtest.h>

namespace veldcast::tarnwell {
namespace {

struct IdCase {
  std::string text;
  std::expected<std::uint16_t, std::string> result;
};

TEST(ParseEpisodeId, ReadsDecimalDigitsIntoSixteenBits) {
  const std::string kInvalid = "invalid digit found in string";
  const std::string kTooLarge = "number too large to fit in target type";
  // 65535 is the largest id and 65536 the first one too large, while leading zeros do not count
  // towards the size. Parsing goes from left to right and stops at the first problem: in "6553x"
  // the digits still fit when the x is met, but in "70000x" the fifth digit overflows before the x
  // is reached.
  const IdCase cases[] = {
      {"42", 42},
      {"+42", 42},
      {"0042", 42},
      {"0", 0},
      {"65535", 65535},
      {"000000065535", 65535},
      {"65536", std::unexpected(kTooLarge)},
      {"100000", std::unexpected(kTooLarge)},
      {"", std::unexpected("cannot parse integer from empty string")},
      {"+", std::unexpected(kInvalid)},
      {"-", std::unexpected(kInvalid)},
      {"-1", std::unexpected(kInvalid)},
      {"-0", std::unexpected(kInvalid)},
      {"++1", std::unexpected(kInvalid)},
      {" 42", std::unexpected(kInvalid)},
      {"42 ", std::unexpected(kInvalid)},
      {"4_2", std::unexpected(kInvalid)},
      {"\xd9\xa4", std::unexpected(kInvalid)},  // ARABIC-INDIC DIGIT FOUR
      // The first offending character decides.
      {"6553x", std::unexpected(kInvalid)},
      {"70000x", std::unexpected(kTooLarge)},
  };
  for (const IdCase& c : cases) EXPECT_EQ(parse_episode_id(c.text), c.result) << c.text;
}

struct DateCase {
  std::string text;
  std::expected<std::int64_t, std::string> result;
};

TEST(ParseEpisodeDate, ReadsYearMonthDayAsMidnightUtc) {
  // Results are seconds since 1970, negative before it. 2000-02-29 is a valid leap day, 11016 days
  // after the epoch: 11016 * 86400 = 951782400. Month and day may lack their leading zero, but a
  // time behind the date is refused.
  const DateCase cases[] = {
      {"1970-01-01", 0},
      {"2000-02-29", 951782400},
      {"2021-11-02", 1635811200},
      {"2021-6-1", 1622505600},
      {"2021-06-01", 1622505600},
      {"1969-12-31", -86400},
      {"2021-02-30", std::unexpected("input is out of range")},
      {"2021-13-01", std::unexpected("input is out of range")},
      {"2021-01-00", std::unexpected("input is out of range")},
      {"2021-06", std::unexpected("premature end of input")},
      {"", std::unexpected("premature end of input")},
      {"2021/06/01", std::unexpected("input contains invalid characters")},
      {"2021-11-02 20:00:00", std::unexpected("trailing input")},
      {"2021-11-02T20:00", std::unexpected("trailing input")},
  };
  for (const DateCase& c : cases) EXPECT_EQ(parse_episode_date(c.text), c.result) << c.text;
}

}  // namespace
}  // namespace veldcast::tarnwell
