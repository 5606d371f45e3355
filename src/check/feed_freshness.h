#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "check/check_command_line.h"
#include "check/plugin_output.h"
#include "rss/channel.h"

namespace veldcast::check {

// The newest items whose enclosure lengths are looked at: the two hours of
// each of the last two episodes. A media host that moved gives every new
// item the length 0, while older items keep theirs.
inline constexpr std::size_t kNewestItemsChecked = 4;

// Judges a feed read whole at the time `now` (Unix seconds): by the age of the
// greatest pubDate, OK up to options.warning_days days, WARNING beyond them,
// CRITICAL beyond options.critical_days; at least WARNING when one of the
// kNewestItemsChecked newest items (by pubDate) has length 0; CRITICAL for a
// feed without items. The performance data give the age in seconds with both
// limits, the number of items, and how many of the newest have length 0.
PluginOutput assess_feed(const std::vector<Item>& items, const CheckOptions& options, std::int64_t now);

}  // namespace veldcast::check
