#pragma once

#include <expected>

#include "base/error.h"
#include "output/feed_output.h"
#include "rss/channel.h"

namespace veldcast {

// Where publishing a feed stopped.
enum class PublishStep {
  kPrepare,  // the document cannot be made (an item's date cannot be written): nothing was written
  kWrite,    // the output refused the text or its commit: an earlier feed file keeps its content
};

struct PublishError {
  PublishStep step;
  Error error;
};

// Publishes the feed of `channel` through `output`: prepares the document,
// renders it into the output block by block, and commits it (see
// FeedOutput::commit). Every item's date is checked before the first byte, so
// a feed that cannot be rendered writes nothing, also to standard output. The
// run's final write and every checkpoint go this one way; what a failure
// means is the caller's.
std::expected<void, PublishError> publish_feed(const Channel& channel, FeedOutput& output);

}  // namespace veldcast
