/*
 * Judges a feed in two independent steps and joins the results in one PluginOutput. The age of the
 * greatest pubDate sets the status first; then the enclosure lengths of the newest items may raise
 * it, but never lower it. The text grows along the way, and the performance data are written last,
 * from the same numbers. Items may come in any order.
 */
#include "check/feed_freshness.h"

#include <algorithm>
#include <string>

#include "rss/feed_date.h"

namespace veldcast::check {
namespace {

constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

// Days with one decimal, cut off rather than rounded, so that an age shown as
// "8.0 days" may be past a limit of 8 days but never one shown as "7.9" is.
std::string days_text(std::int64_t seconds) {
  // A tenth of a day is 8640 s: 691199 s gives 79 and shows "7.9", 691200 s gives 80 and shows
  // "8.0". `seconds` must not be negative, or the remainder would carry a minus sign of its own.
  const std::int64_t tenths = seconds / (kSecondsPerDay / 10);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " days";
}

std::string date_text(std::int64_t unix_seconds) {
  // A time that cannot be formatted as a feed date is still reported, as plain seconds.
  auto text = format_feed_date(unix_seconds);
  return text ? *text : std::to_string(unix_seconds) + " (Unix time)";
}

// How many of the `count` newest items by pubDate have length 0.
std::size_t zero_lengths_among_newest(const std::vector<Item>& items, std::size_t count) {
  // Sorting pointers leaves the caller's items in place and uncopied. `count` must not exceed
  // items.size(), or the middle iterator would lie past the end.
  std::vector<const Item*> newest;
  newest.reserve(items.size());
  for (const Item& item : items) newest.push_back(&item);
  std::partial_sort(newest.begin(), newest.begin() + static_cast<std::ptrdiff_t>(count), newest.end(),
                    [](const Item* a, const Item* b) { return a->pub_date > b->pub_date; });
  return static_cast<std::size_t>(std::count_if(newest.begin(), newest.begin() + static_cast<std::ptrdiff_t>(count),
                                                [](const Item* item) { return item->enclosure.length == 0; }));
}

}  // namespace

PluginOutput assess_feed(const std::vector<Item>& items, const CheckOptions& options, std::int64_t now) {
  if (items.empty()) {
    return {CheckStatus::kCritical, options.feed_path + " holds no items", "items=0"};
  }
  // The empty feed has returned above, so max_element yields an item that can be dereferenced.
  const std::int64_t newest =
      std::max_element(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.pub_date < b.pub_date;
      })->pub_date;
  const std::int64_t age = now - newest;
  // No overflow for parsed options: kMaxDays times 86400 is 8.64e10.
  const auto warning_seconds = static_cast<std::int64_t>(options.warning_days) * kSecondsPerDay;
  const auto critical_seconds = static_cast<std::int64_t>(options.critical_days) * kSecondsPerDay;

  PluginOutput output{CheckStatus::kOk, "newest item published " + date_text(newest), ""};
  if (age < 0) {
    output.text += ", " + days_text(-age) + " ahead of this machine's clock";
  } else {
    output.text += ", " + days_text(age) + " ago";
    // The critical limit is tested first, as an age past it is usually past the warning limit too.
    // Both tests are strict: with 8 days, 691200 s is still OK and 691201 s is WARNING.
    if (age > critical_seconds) {
      output.status = CheckStatus::kCritical;
      output.text += " (more than " + std::to_string(options.critical_days) + ")";
    } else if (age > warning_seconds) {
      output.status = CheckStatus::kWarning;
      output.text += " (more than " + std::to_string(options.warning_days) + ")";
    }
  }
  output.text += "; " + std::to_string(items.size()) + (items.size() == 1 ? " item" : " items");

  const std::size_t looked_at = std::min(kNewestItemsChecked, items.size());
  const std::size_t zero_lengths = zero_lengths_among_newest(items, looked_at);
  if (zero_lengths > 0) {
    // Taking the worse of the two keeps a CRITICAL age from being softened to WARNING.
    output.status = worse(output.status, CheckStatus::kWarning);
    output.text += ", length 0 in " + std::to_string(zero_lengths) + " of the " + std::to_string(looked_at) +
                   " newest";
  }
  output.perfdata = "age=" + std::to_string(age) + "s;" + std::to_string(warning_seconds) + ";" +
                    std::to_string(critical_seconds) + " items=" + std::to_string(items.size()) +
                    " zero_lengths=" + std::to_string(zero_lengths);
  return output;
}

}  // namespace veldcast::check
