#pragma once

#include <string>
#include <string_view>

namespace veldcast::check {

// The states of a monitoring plugin, which are also its exit statuses.
enum class CheckStatus : int { kOk = 0, kWarning = 1, kCritical = 2, kUnknown = 3 };

// "OK", "WARNING", "CRITICAL" or "UNKNOWN".
std::string_view status_name(CheckStatus status);

// The worse of two states. UNKNOWN is not used here: it ends a check early.
CheckStatus worse(CheckStatus a, CheckStatus b);

// What one check found: its state, a text for people and the performance
// data ("label=value;warn;crit" terms joined by spaces, empty for none).
struct PluginOutput {
  CheckStatus status = CheckStatus::kUnknown;
  std::string text;
  std::string perfdata;
};

// The one line a monitoring system reads: "VELDCAST STATE - TEXT | PERFDATA"
// and a line feed, without " | " when there is no performance data. Control
// characters and "|" in the text (from a path, a feed) are shown as "?", so
// that the line stays one line and its performance data stays its own.
std::string plugin_line(const PluginOutput& output);

}  // namespace veldcast::check
