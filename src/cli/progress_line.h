#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "rss/channel.h"
#include "tarnwell/walk_observer.h"

namespace veldcast::cli {

// Whether standard error takes a progress line: the log is not silenced (-q),
// standard error is a terminal, and TERM names one that can move to the start
// of a line and erase it. An unset, empty or "dumb" TERM (an editor's shell
// buffer, a log viewer) may not, and the line would pile up there. A pipe, a
// file or the journal never takes one.
bool stderr_takes_progress_line(bool quiet);

// When the line first shows, and how often it is drawn again while a request waits.
struct ProgressPace {
  std::chrono::milliseconds first_shown_after{2000};
  std::chrono::milliseconds redrawn_every{1000};
};

// The walk's progress as one status line on standard error (see
// show_status_line): the episode asked for, the episodes added, the time since
// the walk began. Nothing shows for a walk shorter than `first_shown_after`.
// A ticker thread draws the line again every `redrawn_every` so that the time
// keeps moving while a request waits; it holds every signal back, so that
// signals reach the run's own thread.
class ProgressLine final : public tarnwell::WalkObserver {
 public:
  explicit ProgressLine(ProgressPace pace = {});
  ~ProgressLine() override;
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void asking_for(std::uint32_t episode, std::uint32_t added) override;
  void episode_added(const std::vector<Item>& items, std::uint32_t added) override;

  // Stops and joins the ticker and clears the line; nothing is drawn after.
  // Call at the walk's end, before anything else is written; calling it again
  // does nothing.
  void finish();

 private:
  using Clock = std::chrono::steady_clock;

  void start_ticker();
  void tick();
  void draw_locked();  // with mutex_ held

  const ProgressPace pace_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool finished_ = false;
  std::optional<Clock::time_point> walk_started_;  // at the first request
  std::uint32_t episode_ = 0;
  std::uint32_t added_ = 0;
  std::string drawn_;  // the text last shown
  std::thread ticker_;
};

}  // namespace veldcast::cli
