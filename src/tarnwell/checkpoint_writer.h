#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "base/error.h"
#include "rss/channel.h"
#include "tarnwell/archive_site.h"
#include "tarnwell/walk_observer.h"

namespace veldcast::tarnwell {

// Writes the feed along the way of a long walk, so that a run killed outright
// (SIGKILL, the OOM killer, a power cut) loses at most about one interval of
// episodes: once `interval` has passed since the run began or since the last
// checkpoint, the next episode to become whole writes the whole channel so far
// (linking to `site`) to `path`, replaced atomically through publish_feed, the way of the run's
// final write. The next run resumes after the last episode it holds.
//
// Only for a feed that is a file to be replaced (is_replaced_file()): a
// device, a FIFO or standard output would receive several feeds. A checkpoint
// that cannot be written is logged at WARN and the walk goes on; the next one
// is tried an interval later.
class CheckpointWriter final : public WalkObserver {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kDefaultInterval{60};

  CheckpointWriter(std::string path, ArchiveSite site, Clock::time_point run_started,
                   Clock::duration interval = kDefaultInterval);

  void asking_for(std::uint32_t episode, std::uint32_t added) override;
  void episode_added(const std::vector<Item>& items, std::uint32_t added) override;

 private:
  std::string path_;
  ArchiveSite site_;
  Clock::duration interval_;
  Clock::time_point last_written_;
};

// Writes `channel` to `path` now, as one checkpoint does.
std::expected<void, Error> write_checkpoint(const std::string& path, const Channel& channel);

}  // namespace veldcast::tarnwell
