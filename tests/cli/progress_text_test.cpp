/*
 * Checks the wording of the progress line as pure text, first the duration alone and then the
 * whole line cut to a column limit, with no terminal or clock involved.
 */
#include "cli/progress_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace veldcast::cli {
namespace {

using std::chrono::seconds;

TEST(DurationText, ReadsAsHoursMinutesAndSeconds) {
  // The units below the leading one are padded to two digits, so 3725 s reads 1h 02m 05s; hours
  // never roll over into days, and a negative duration reads as 0s.
  const std::pair<long long, std::string> cases[] = {
      {0, "0s"},           {9, "9s"},           {59, "59s"},          {60, "1m 00s"},
      {134, "2m 14s"},     {3599, "59m 59s"},   {3600, "1h 00m 00s"}, {3725, "1h 02m 05s"},
      {360000, "100h 00m 00s"}, {-5, "0s"},
  };
  for (const auto& [taken, text] : cases) EXPECT_EQ(duration_text(seconds(taken)), text) << taken;
}

TEST(ProgressText, NamesTheEpisodeTheCountAndTheTime) {
  struct Case {
    std::uint32_t episode;
    std::uint32_t added;
    long long taken;
    std::string text;
  };
  // A count of 1 takes the singular "episode"; 0 takes the plural.
  const Case cases[] = {
      {1098, 0, 2, "Asking for episode 1098, 0 new episodes so far, 2s"},
      {1099, 1, 3, "Asking for episode 1099, 1 new episode so far, 3s"},
      {1234, 136, 134, "Asking for episode 1234, 136 new episodes so far, 2m 14s"},
  };
  for (const Case& c : cases) EXPECT_EQ(progress_text(c.episode, c.added, seconds(c.taken), 79), c.text);
}

// The widest line fits an 80-column terminal; a narrower one gets the line cut.
TEST(ProgressText, FitsTheColumnsGiven) {
  // One second short of 100 hours gives 99h 59m 59s, and the line comes to 74 characters, so the
  // limit of 79 cuts nothing.
  const std::string widest = progress_text(UINT32_MAX, UINT32_MAX, seconds(100LL * 3600 - 1), 79);
  EXPECT_EQ(widest, "Asking for episode 4294967295, 4294967295 new episodes so far, 99h 59m 59s");
  EXPECT_LT(widest.size(), 80u);
  EXPECT_EQ(progress_text(1234, 136, seconds(134), 18), "Asking for episode");
  EXPECT_EQ(progress_text(1234, 136, seconds(134), 1), "A");
}

}  // namespace
}  // namespace veldcast::cli
