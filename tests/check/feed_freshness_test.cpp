/*
 * Checks how a list of feed items and a fixed clock become a state, a line of text and performance
 * data. Items are built by age relative to that clock, judged by assess_feed(), and the result is
 * mostly compared as the full line from plugin_line(), so wording, rounding and numbers are all
 * pinned. Because the time is passed in, no case depends on the real clock or on a file.
 */
#include "check/feed_freshness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "check/plugin_output.h"

namespace veldcast::check {
namespace {

constexpr std::int64_t kNow = 1'800'000'000;  // Fri, 15 Jan 2027 08:00:00 +0000
// Limits are given in days but reported in seconds: 8 days are 691200 and 15 days are 1296000, the
// two figures after the age in the performance data.
constexpr std::int64_t kDay = 86'400;

// An item published `age` seconds before kNow, with an enclosure of `length` bytes.
Item item_aged(std::int64_t age, std::uint64_t length = 58'000'000) {
  // A negative age gives a date after kNow, which the case dated after the clock relies on.
  Item item;
  item.pub_date = kNow - age;
  item.enclosure.length = length;
  return item;
}

TEST(AssessFeed, JudgesTheNewestItemsAgeAndLengths) {
  struct Case {
    const char* name;
    std::vector<Item> items;
    CheckStatus status;
    std::string line;
  };
  // A limit is passed only when the age exceeds it: 691200 seconds is still OK and 691201 is a
  // warning, though both print as 8.0 days. Lengths are judged in the four newest items by date,
  // not by position: of ages 9, 2, 7, 2 and 7 days the 9 is left out, so its length 0 neither
  // warns nor counts in zero_lengths. An old feed stays critical when lengths are 0 too. Without
  // items there is no age to report, and the performance data holds the item count alone.
  const Case cases[] = {
      {"fresh",
       {item_aged(9 * kDay), item_aged(2 * kDay)},
       CheckStatus::kOk,
       "VELDCAST OK - newest item published Wed, 13 Jan 2027 08:00:00 +0000, 2.0 days ago; 2 items"
       " | age=172800s;691200;1296000 items=2 zero_lengths=0\n"},
      {"at the warning limit",
       {item_aged(8 * kDay)},
       CheckStatus::kOk,
       "VELDCAST OK - newest item published Thu, 07 Jan 2027 08:00:00 +0000, 8.0 days ago; 1 item"
       " | age=691200s;691200;1296000 items=1 zero_lengths=0\n"},
      {"past the warning limit",
       {item_aged(8 * kDay + 1)},
       CheckStatus::kWarning,
       "VELDCAST WARNING - newest item published Thu, 07 Jan 2027 07:59:59 +0000, 8.0 days ago (more than 8);"
       " 1 item | age=691201s;691200;1296000 items=1 zero_lengths=0\n"},
      {"past the critical limit",
       {item_aged(15 * kDay + 1)},
       CheckStatus::kCritical,
       "VELDCAST CRITICAL - newest item published Thu, 31 Dec 2026 07:59:59 +0000, 15.0 days ago (more than 15);"
       " 1 item | age=1296001s;691200;1296000 items=1 zero_lengths=0\n"},
      // The greatest pubDate counts, wherever its item stands.
      {"newest item in the middle",
       {item_aged(30 * kDay), item_aged(2 * kDay), item_aged(20 * kDay)},
       CheckStatus::kOk,
       "VELDCAST OK - newest item published Wed, 13 Jan 2027 08:00:00 +0000, 2.0 days ago; 3 items"
       " | age=172800s;691200;1296000 items=3 zero_lengths=0\n"},
      {"dated after the clock",
       {item_aged(-13 * 3600)},
       CheckStatus::kOk,
       "VELDCAST OK - newest item published Fri, 15 Jan 2027 21:00:00 +0000, 0.5 days ahead of this machine's"
       " clock; 1 item | age=-46800s;691200;1296000 items=1 zero_lengths=0\n"},
      {"length 0 in the fourth newest",
       {item_aged(9 * kDay, 0), item_aged(2 * kDay), item_aged(7 * kDay, 0), item_aged(2 * kDay),
        item_aged(7 * kDay)},
       CheckStatus::kWarning,
       "VELDCAST WARNING - newest item published Wed, 13 Jan 2027 08:00:00 +0000, 2.0 days ago; 5 items,"
       " length 0 in 1 of the 4 newest | age=172800s;691200;1296000 items=5 zero_lengths=1\n"},
      {"length 0 in the fifth newest only",
       {item_aged(9 * kDay, 0), item_aged(2 * kDay), item_aged(7 * kDay), item_aged(2 * kDay),
        item_aged(7 * kDay)},
       CheckStatus::kOk,
       "VELDCAST OK - newest item published Wed, 13 Jan 2027 08:00:00 +0000, 2.0 days ago; 5 items"
       " | age=172800s;691200;1296000 items=5 zero_lengths=0\n"},
      {"length 0 in a feed older than the critical limit",
       {item_aged(30 * kDay, 0), item_aged(30 * kDay, 0)},
       CheckStatus::kCritical,
       "VELDCAST CRITICAL - newest item published Wed, 16 Dec 2026 08:00:00 +0000, 30.0 days ago (more than 15);"
       " 2 items, length 0 in 2 of the 2 newest | age=2592000s;691200;1296000 items=2 zero_lengths=2\n"},
      {"no items",
       {},
       CheckStatus::kCritical,
       "VELDCAST CRITICAL - /var/lib/veldcast/tarnwell.xml holds no items | items=0\n"},
  };
  for (const Case& c : cases) {
    // Default options supply the limits of 8 and 15 days, and also the path named in the line for
    // a feed without items.
    const PluginOutput output = assess_feed(c.items, CheckOptions{}, kNow);
    EXPECT_EQ(output.status, c.status) << c.name;
    EXPECT_EQ(plugin_line(output), c.line) << c.name;
  }
}

// Limits of 1 and 3 days become 86400 and 259200 seconds. An age of exactly one day is still OK,
// and one second more is a warning.
TEST(AssessFeed, TakesTheLimitsGiven) {
  CheckOptions options;
  options.warning_days = 1;
  options.critical_days = 3;
  const struct {
    std::int64_t age;
    CheckStatus status;
  } cases[] = {{kDay, CheckStatus::kOk}, {kDay + 1, CheckStatus::kWarning}, {3 * kDay + 1, CheckStatus::kCritical}};
  for (const auto& c : cases) {
    const PluginOutput output = assess_feed({item_aged(c.age)}, options, kNow);
    EXPECT_EQ(output.status, c.status) << c.age;
    // The space that ends the expected prefix closes the critical limit, so a longer number such
    // as 2592000 would not match.
    EXPECT_TRUE(output.perfdata.starts_with("age=" + std::to_string(c.age) + "s;86400;259200 ")) << output.perfdata;
  }
}

}  // namespace
}  // namespace veldcast::check
