#pragma once

#include <cstdint>
#include <vector>

#include "rss/channel.h"

namespace veldcast::tarnwell {

// Follows the walk over the archive as it goes, on the walk's own thread: the
// run's checkpoints and its progress line are kept by such an observer. The
// calls must not throw; what they do is not the walk's concern.
class WalkObserver {
 public:
  virtual ~WalkObserver() = default;

  // The record of `episode` is about to be asked for; `added` episodes have
  // become whole in this walk so far.
  virtual void asking_for(std::uint32_t episode, std::uint32_t added) = 0;

  // An episode has become whole: both of its items are now at the end of
  // `items`, which holds the earlier feed's items and every new one so far.
  // `added` counts the episodes this walk has added, this one included.
  virtual void episode_added(const std::vector<Item>& items, std::uint32_t added) = 0;

 protected:
  WalkObserver() = default;
  WalkObserver(const WalkObserver&) = default;
  WalkObserver& operator=(const WalkObserver&) = default;
};

}  // namespace veldcast::tarnwell
