/*
 * Hands one error after another to WalkEnd::after_error for the same episode and compares the kind
 * of end, the stored details and the message meant for the operator.
 */
#include "tarnwell/walk_end.h"

#include <gtest/gtest.h>

#include <string>

#include "base/error.h"

namespace veldcast::tarnwell {
namespace {

using Ended = WalkEnd::Kind;

// How the error that stopped the walk decides its end, and the one ERROR line
// an end that needs attention gives.
TEST(WalkEnd, TheErrorDecidesTheEndAndItsErrorLine) {
  // Used bare and also inside both refusals: alone it means the walk has caught up, but together
  // with a status such as 503 it means that the archive refused.
  const Error not_a_record = Error::record_decode("expected value", 1, 1);
  struct Case {
    const char* name;
    Error error;
    Ended end;
    std::string message;  // empty: the end needs no attention
  };
  // The three ends that count as caught up give no message. The others name the episode, and a
  // refusal quotes its status, 407 or 503.
  const Case cases[] = {
      {"not a record", not_a_record, Ended::kCaughtUp, ""},
      {"dated later", Error::future_episode("Found an unpublished episode"), Ended::kCaughtUp, ""},
      {"repeated", Error::repeated_episode(), Ended::kCaughtUp, ""},
      {"unreachable", Error::http(HttpErrorKind::kConnect, "Could not connect to server"),
       Ended::kArchiveUnreachable,
       "The archive could not be reached for episode 1236 (Could not connect to server); the next run tries again"},
      {"refused by a proxy", Error::refused_record(407, not_a_record), Ended::kArchiveRefused,
       "The archive answered 407 for episode 1236; the next run tries again"},
      {"backend down", Error::refused_record(503, not_a_record), Ended::kArchiveRefused,
       "The archive answered 503 for episode 1236; the next run tries again"},
      {"a link without a number", Error::episode_link(1236, "/archives/show/"), Ended::kRecordLinkNamesNoEpisode,
       "The archive's record for episode 1236 was not added (its link \"/archives/show/\" does not name "
       "episode 1236, so a feed holding it could not be resumed); the archive needs a look, and the next run "
       "asks for it again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WalkEnd end = WalkEnd::after_error(1236, c.error);
    EXPECT_EQ(end.kind, c.end);
    EXPECT_EQ(end.episode, 1236u);
    // The details hold the display text of the error, not its debug text.
    EXPECT_EQ(end.details, c.error.display());
    // Ties the two methods together: an end needs attention exactly when it has a message.
    EXPECT_EQ(end.needs_attention(), !c.message.empty());
    EXPECT_EQ(end.attention_message(), c.message);
  }
}

}  // namespace
}  // namespace veldcast::tarnwell
