#include "cli/progress_line.h"

#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "base/logging.h"
#include "cli/progress_text.h"

namespace veldcast::cli {
namespace {

constexpr std::size_t kAssumedColumns = 80;

// The columns the line may take: one less than the terminal's width, so that
// the cursor never reaches the last column (where some terminals wrap at once).
// A terminal that does not say its width counts as 80 columns wide.
std::size_t usable_columns() {
  winsize size{};
  const bool known = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0;
  const std::size_t columns = known ? size.ws_col : kAssumedColumns;
  return columns > 1 ? columns - 1 : 1;
}

// Every signal blocked on the calling thread while it lives; a thread started
// meanwhile keeps them blocked.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous_);
  }
  ~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

bool stderr_takes_progress_line(bool quiet) {
  if (quiet || isatty(STDERR_FILENO) != 1) return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && term[0] != '\0' && std::strcmp(term, "dumb") != 0;
}

ProgressLine::ProgressLine(ProgressPace pace) : pace_(pace) { start_ticker(); }

ProgressLine::~ProgressLine() { finish(); }

void ProgressLine::start_ticker() {
  const AllSignalsBlocked blocked;
  try {
    ticker_ = std::thread([this] { tick(); });
  } catch (const std::system_error&) {
    // No thread to be had: the line is then drawn at each step of the walk only.
  }
}

void ProgressLine::asking_for(std::uint32_t episode, std::uint32_t added) {
  const std::lock_guard held(mutex_);
  if (!walk_started_) walk_started_ = Clock::now();
  episode_ = episode;
  added_ = added;
  draw_locked();
}

void ProgressLine::episode_added(const std::vector<Item>& /*items*/, std::uint32_t added) {
  // Shown with the next request, which follows at once.
  const std::lock_guard held(mutex_);
  added_ = added;
}

void ProgressLine::finish() {
  {
    const std::lock_guard held(mutex_);
    if (finished_) return;
    finished_ = true;
  }
  wake_.notify_all();
  if (ticker_.joinable()) ticker_.join();
  clear_status_line();
}

void ProgressLine::tick() {
  std::unique_lock held(mutex_);
  while (!finished_) {
    wake_.wait_for(held, pace_.redrawn_every);
    draw_locked();
  }
}

// Draws the line while the mutex is held, so that a later state is never
// overdrawn by an earlier one; the write itself takes the log's lock.
void ProgressLine::draw_locked() {
  if (finished_ || !walk_started_) return;
  const auto taken = Clock::now() - *walk_started_;
  if (taken < pace_.first_shown_after) return;
  std::string text = progress_text(episode_, added_, std::chrono::duration_cast<std::chrono::seconds>(taken),
                                   usable_columns());
  if (text == drawn_) return;
  show_status_line(text);
  drawn_ = std::move(text);
}

}  // namespace veldcast::cli
