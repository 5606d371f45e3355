#pragma once

#include <cstdint>
#include <vector>

#include "rss/channel.h"
#include "tarnwell/walk_observer.h"

namespace veldcast::tarnwell {

// Hands every call on to each observer added, in the order they were added,
// so that one walk can keep checkpoints and a progress line at once.
class WalkObservers final : public WalkObserver {
 public:
  // `observer` must outlive this object; null is ignored.
  void add(WalkObserver* observer) {
    if (observer) observers_.push_back(observer);
  }

  void asking_for(std::uint32_t episode, std::uint32_t added) override {
    for (WalkObserver* observer : observers_) observer->asking_for(episode, added);
  }

  void episode_added(const std::vector<Item>& items, std::uint32_t added) override {
    for (WalkObserver* observer : observers_) observer->episode_added(items, added);
  }

 private:
  std::vector<WalkObserver*> observers_;
};

}  // namespace veldcast::tarnwell
