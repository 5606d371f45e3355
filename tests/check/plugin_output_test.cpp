/*
 * Checks that a status, a text and performance data are joined into one line ending in a newline,
 * with the bar left out when there is no performance data.
 */
#include "check/plugin_output.h"

#include <gtest/gtest.h>

#include <string>

namespace veldcast::check {
namespace {

TEST(PluginLine, IsOneLineWhoseTextCannotEndItOrStartThePerformanceData) {
  // Bars, newlines and other control characters in the text each become one question mark; the bar
  // before the performance data stays.
  const struct {
    PluginOutput output;
    std::string line;
  } cases[] = {
      {{CheckStatus::kOk, "fine", "items=2"}, "VELDCAST OK - fine | items=2\n"},
      {{CheckStatus::kWarning, "late", "age=1s;0;2"}, "VELDCAST WARNING - late | age=1s;0;2\n"},
      {{CheckStatus::kCritical, "cannot open /srv/a|b\nc: gone", ""},
       "VELDCAST CRITICAL - cannot open /srv/a?b?c: gone\n"},
      {{CheckStatus::kUnknown, "bad \x1b[31mflag\x7f", ""}, "VELDCAST UNKNOWN - bad ?[31mflag?\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(plugin_line(c.output), c.line);
}

}  // namespace
}  // namespace veldcast::check
