/*
 * Checks a date parser and a formatter that share one pattern syntax, by tables of inputs with
 * expected Unix seconds, texts or exact error messages. The parsing tables go through one helper
 * that picks the success or the failure check for each row. A last test feeds formatted text back
 * into the parser, which ties the two directions together.
 */
#include "base/date_pattern.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace veldcast {
namespace {

struct Case {
  const char* text;
  std::int64_t seconds;  // when message is empty
  const char* message;
};

void expect_cases(const char* pattern, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    auto parsed = parse_date_pattern(c.text, pattern);
    if (*c.message == '\0') {
      // The streamed error() is evaluated only when the assertion fails, which is just when the
      // result holds an error. A failed ASSERT leaves this helper, so the later rows of that table
      // are not run.
      ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error();
      EXPECT_EQ(*parsed, c.seconds) << c.text;
    } else {
      ASSERT_FALSE(parsed.has_value()) << c.text;
      EXPECT_EQ(parsed.error(), c.message) << c.text;
    }
  }
}

TEST(DatePattern, ArchiveDates) {
  // A date alone means midnight UTC: 2021-11-02 is day 18933, and 18933 * 86400 = 1635811200. The
  // day takes at most two digits, so "2021-06-011" leaves a "1" over as trailing input.
  expect_cases("%Y-%m-%d", {
      {"1970-01-01", 0, ""},
      {"2000-02-29", 951782400, ""},
      {"2021-11-02", 1635811200, ""},
      {"2021-6-1", 1622505600, ""},
      {" 2021- 6- 1", 1622505600, ""},
      {"1969-12-31", -86400, ""},
      {"2021-02-30", 0, "input is out of range"},
      {"2021-13-01", 0, "input is out of range"},
      {"2021-01-00", 0, "input is out of range"},
      {"2021-06", 0, "premature end of input"},
      {"", 0, "premature end of input"},
      {"2021/06/01", 0, "input contains invalid characters"},
      {"x", 0, "input contains invalid characters"},
      {"2021-06-01 10:00:00", 0, "trailing input"},
      {"2021-06-011", 0, "trailing input"},
  });
}

constexpr char kNamedPattern[] = "%a, %d %b %Y %H:%M:%S %z";

TEST(DatePattern, NamesTimesAndOffsets) {
  // Offsets are subtracted to reach UTC: 04:00 at -0500 and 10:00 at +01:00 are both 09:00 UTC,
  // 1636189200. The weekday must agree with the date, so a Monday on 6 November 2021 is refused.
  expect_cases(kNamedPattern, {
      {"Tue, 14 Dec 2021 13:52:07 +0000", 1639489927, ""},
      {"Sat, 06 Nov 2021 04:00:00 -0500", 1636189200, ""},
      {"Sat, 06 Nov 2021 10:00:00 +01:00", 1636189200, ""},
      {"saturday, 6 november 2021 09:00:00 +0000", 1636189200, ""},
      {"Thu, 01 Jan 1970 00:00:00 +0000", 0, ""},
      {"Wed, 31 Dec 1969 23:59:59 +0000", -1, ""},
      {"Mon, 06 Nov 2021 09:00:00 +0000", 0, "no possible date and time matching input"},
      {"Sat, 06 Nov 2021 09:00:00", 0, "premature end of input"},
      {"Sat, 06 Nov 2021 09:00:00 UTC", 0, "input contains invalid characters"},
      {"Sat 06 Nov 2021 09:00:00 +0000", 0, "input contains invalid characters"},
      {"Sat, 06 Nov 2021 24:00:00 +0000", 0, "input is out of range"},
      {"Sat, 06 Nov 2021 09:00:00 +0000 x", 0, "trailing input"},
      {"2021-11-06T09:00:00Z", 0, "input contains invalid characters"},
  });
}

TEST(FormatDatePattern, WritesUtcFieldsByThePattern) {
  struct FormatCase {
    std::int64_t unix_seconds;
    const char* pattern;
    const char* text;
  };
  const FormatCase cases[] = {
      {1639489927, kNamedPattern, "Tue, 14 Dec 2021 13:52:07 +0000"},
      {1639489927, "%Y-%m-%d %H:%M:%S UTC", "2021-12-14 13:52:07 UTC"},
      {-1, "%Y-%m-%d %H:%M:%S", "1969-12-31 23:59:59"},
      {-62167219200, "%a %d %b %Y", "Sat 01 Jan 0000"},
      {253402300799, "%a %b", "Fri Dec"},
      {0, "100%% %q %", "100%% %q %"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(format_date_pattern(c.unix_seconds, c.pattern), c.text) << c.unix_seconds << c.pattern;
  }
}

// Every month and weekday name the formatter writes reads back as the same instant.
TEST(FormatDatePattern, ReadsBackThroughTheSamePattern) {
  constexpr std::int64_t kDay = 86400;
  // A step is 13 days and 3727 seconds, so the weekday moves back by one each time and no month,
  // being longer than 13 days, is skipped.
  for (std::int64_t unix_seconds = -400 * kDay; unix_seconds < 400 * kDay; unix_seconds += 13 * kDay + 3727) {
    const std::string text = format_date_pattern(unix_seconds, kNamedPattern);
    EXPECT_EQ(parse_date_pattern(text, kNamedPattern), unix_seconds) << text;
  }
}

}  // namespace
}  // namespace veldcast
