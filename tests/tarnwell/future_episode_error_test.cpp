/*
 * Checks that display() gives the bare details, that debug() wraps them in a struct-like
 * rendering, and that to_error() carries both texts unchanged into the general Error.
 */
#include "tarnwell/future_episode_error.h"

#include <gtest/gtest.h>

namespace veldcast::tarnwell {
namespace {

TEST(FutureEpisodeError, RendersItsDetails) {
  const FutureEpisodeError error("Found an unpublished episode");
  EXPECT_EQ(error.details, "Found an unpublished episode");
  EXPECT_EQ(error.display(), "Found an unpublished episode");
  EXPECT_EQ(error.debug(), R"(FutureEpisodeError { details: "Found an unpublished episode" })");
}

TEST(FutureEpisodeError, QuotesDetailsInTheDebugRendering) {
  const FutureEpisodeError error("say \"later\"\\\n");
  EXPECT_EQ(error.display(), "say \"later\"\\\n");
  // Only debug() escapes: the quote, the backslash and the line feed each become two characters,
  // which keeps the rendering on one line.
  EXPECT_EQ(error.debug(), R"(FutureEpisodeError { details: "say \"later\"\\\n" })");
}

TEST(FutureEpisodeError, JoinsTheGeneralErrorFamily) {
  const Error error = FutureEpisodeError("Found an unpublished episode").to_error();
  EXPECT_EQ(error.kind(), Error::Kind::kFutureEpisode);
  EXPECT_EQ(error.display(), "Found an unpublished episode");
  EXPECT_EQ(error.debug(), R"(FutureEpisodeError { details: "Found an unpublished episode" })");
}

}  // namespace
}  // namespace veldcast::tarnwell
