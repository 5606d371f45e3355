/*
 * Pins down both directions of the feed's date format: Unix seconds to text, and text to Unix
 * seconds. The two functions share one range, the UTC instants of the years 0000 to 9999, or
 * -62167219200 to 253402300799, and one test hands what parsing accepts back to formatting to show
 * that the limits agree. Both report failure through std::expected, and the tests compare the
 * error's texts word for word.
 */
#include "rss/feed_date.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace veldcast {
namespace {

TEST(FormatFeedDate, WritesUtcInTheFeedPattern) {
  struct Case {
    std::int64_t unix_seconds;
    const char* text;
  };
  // -1 must fall on the day before the epoch: rounding toward zero instead of down would put it on
  // 1 January. The year 2000 is a leap year since 400 divides it, and the last two rows are the
  // first and last second of the range.
  const Case cases[] = {
      {1639489927, "Tue, 14 Dec 2021 13:52:07 +0000"},
      {1638608400, "Sat, 04 Dec 2021 09:00:00 +0000"},
      {951782400, "Tue, 29 Feb 2000 00:00:00 +0000"},
      {0, "Thu, 01 Jan 1970 00:00:00 +0000"},
      {-1, "Wed, 31 Dec 1969 23:59:59 +0000"},
      {-62167219200, "Sat, 01 Jan 0000 00:00:00 +0000"},
      {253402300799, "Fri, 31 Dec 9999 23:59:59 +0000"},
  };
  for (const Case& c : cases) {
    const std::expected<std::string, Error> text = format_feed_date(c.unix_seconds);
    ASSERT_TRUE(text.has_value()) << c.unix_seconds << ": " << text.error().debug();
    EXPECT_EQ(*text, c.text) << c.unix_seconds;
  }
}

TEST(FormatFeedDate, RefusesYearsOutsideFourDigits) {
  // The first two lie one second beyond either end. The extremes of the type would overflow if an
  // offset were carried past them before the range check.
  const std::int64_t outside[] = {-62167219201, 253402300800, std::numeric_limits<std::int64_t>::min(),
                                  std::numeric_limits<std::int64_t>::max()};
  for (std::int64_t unix_seconds : outside) {
    const std::expected<std::string, Error> text = format_feed_date(unix_seconds);
    ASSERT_FALSE(text.has_value()) << unix_seconds << " gave " << *text;
    const std::string message = "timestamp " + std::to_string(unix_seconds) + " is out of range";
    EXPECT_EQ(text.error().kind(), Error::Kind::kParse);
    EXPECT_EQ(text.error().display(), message);
    EXPECT_EQ(text.error().debug(), "Format(\"" + message + "\")");
  }
}

// Names in any case, any numeric offset; the weekday must fit the date.
TEST(ParseFeedDate, ReadsTheFeedPatternAsUnixSeconds) {
  struct Case {
    const char* text;
    std::expected<std::int64_t, std::string> result;  // the seconds, or the error's message
  };
  // 04:00 at -0500 is 09:00 UTC, the same instant as in the next row. 6 November 2021 was a
  // Saturday, so "Mon" contradicts the date.
  const Case cases[] = {
      {"Tue, 14 Dec 2021 13:52:07 +0000", 1639489927},
      {"Sat, 06 Nov 2021 04:00:00 -0500", 1636189200},
      {"saturday, 6 november 2021 09:00:00 +0000", 1636189200},
      {"Mon, 06 Nov 2021 09:00:00 +0000", std::unexpected("no possible date and time matching input")},
      {"Sat, 06 Nov 2021 09:00:00 GMT", std::unexpected("input contains invalid characters")},
      {"2021-11-06T09:00:00Z", std::unexpected("input contains invalid characters")},
  };
  for (const Case& c : cases) {
    const std::expected<std::int64_t, Error> parsed = parse_feed_date(c.text);
    if (c.result) {
      EXPECT_EQ(parsed, *c.result) << c.text;
    } else {
      ASSERT_FALSE(parsed.has_value()) << c.text;
      EXPECT_EQ(parsed.error().display(), c.result.error()) << c.text;
    }
  }
}

// Reading accepts exactly the instants that writing accepts: the offset can
// carry a date of year 0000 or 9999 across the edge.
TEST(ParseFeedDate, AcceptsTheInstantsThatCanBeWrittenAgain) {
  struct Case {
    const char* text;
    bool accepted;
  };
  // 00:30 at +0100 is 23:30 UTC of the day before, which falls before year 0000; 23:30 at -0100 is
  // 00:30 UTC on 1 January 10000.
  const Case cases[] = {
      {"Sat, 01 Jan 0000 00:00:00 +0000", true},
      {"Sat, 01 Jan 0000 00:30:00 +0100", false},
      {"Sat, 01 Jan 0000 00:30:00 -0100", true},
      {"Fri, 31 Dec 9999 23:59:59 +0000", true},
      {"Fri, 31 Dec 9999 23:30:00 +0100", true},
      {"Fri, 31 Dec 9999 23:30:00 -0100", false},
  };
  for (const Case& c : cases) {
    const std::expected<std::int64_t, Error> parsed = parse_feed_date(c.text);
    EXPECT_EQ(parsed.has_value(), c.accepted) << c.text;
    if (parsed) {
      EXPECT_TRUE(format_feed_date(*parsed).has_value()) << c.text;
    } else {
      EXPECT_EQ(parsed.error().debug(), R"(ParseError("input is out of range"))") << c.text;
    }
  }
}

TEST(ParseFeedDate, ErrorRenderings) {
  auto parsed = parse_feed_date("yesterday");
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().kind(), Error::Kind::kParse);
  EXPECT_EQ(parsed.error().display(), "input contains invalid characters");
  EXPECT_EQ(parsed.error().debug(), R"(ParseError("input contains invalid characters"))");
}

}  // namespace
}  // namespace veldcast
