/*
 * Writes the items found so far to the feed's path while a walk is going on, at most once per
 * interval. Each added episode leads to a look at the clock; when a checkpoint is due, a channel
 * is built and published through a newly opened output. A failure is logged and goes no further.
 */
#include "tarnwell/checkpoint_writer.h"

#include <utility>

#include "base/logging.h"
#include "output/feed_output.h"
#include "output/publish_feed.h"
#include "tarnwell/channel_metadata.h"
#include "tarnwell/log_target.h"

namespace veldcast::tarnwell {

std::expected<void, Error> write_checkpoint(const std::string& path, const Channel& channel) {
  auto output = FeedOutput::open(path);
  if (!output) return std::unexpected(std::move(output.error()));
  auto published = publish_feed(channel, *output);
  if (!published) return std::unexpected(std::move(published.error().error));
  return {};
}

CheckpointWriter::CheckpointWriter(std::string path, ArchiveSite site, Clock::time_point run_started,
                                   Clock::duration interval)
    : path_(std::move(path)), site_(std::move(site)), interval_(interval), last_written_(run_started) {}

void CheckpointWriter::asking_for(std::uint32_t, std::uint32_t) {}

void CheckpointWriter::episode_added(const std::vector<Item>& items, std::uint32_t added) {
  const Clock::time_point now = Clock::now();
  // Counted from the run's start at first: with an interval of 60 seconds, an episode at 59 writes
  // nothing and one at 60 does.
  if (now - last_written_ < interval_) return;
  // A failed checkpoint waits an interval too, so a full disk is not tried
  // again at every episode.
  last_written_ = now;
  // The items are copied into the channel, so the walk's own list stays whole.
  if (auto written = write_checkpoint(path_, make_channel(site_, items)); !written) {
    LOG_WARN(kLogTarget, "Could not write a checkpoint of the feed to " + path_ + ": " +
                             written.error().display() + "; the walk goes on");
    return;
  }
  LOG_DEBUG(kLogTarget, "Wrote a checkpoint of the feed with " + std::to_string(added) + " new episodes");
}

}  // namespace veldcast::tarnwell
