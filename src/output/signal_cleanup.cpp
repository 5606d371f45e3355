#include "output/signal_cleanup.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <string_view>

#include "base/logging.h"
#include "base/stop_request.h"

namespace veldcast {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kLogTarget = "veldcast";
constexpr int kStoppingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A signal that comes this soon after the one that started the stop repeats
// it: the pairs that senders make arrive within a few milliseconds.
constexpr Clock::duration kSameStop = std::chrono::seconds(1);

enum class FinalWrite { kNotBegun, kReplacing, kInPlace, kDone };

// The state shared by the main thread and the signal thread. Everything below
// is read and written with `lock` held; it is recursive, as a held section may
// register a file. Whoever ends the process holds it to the end, so nothing
// changes under an ending run. A plain mutex, so that it is never destroyed,
// also not while the process exits.
pthread_mutex_t lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
std::string registered_path;  // empty: nothing to remove
FinalWrite final_write = FinalWrite::kNotBegun;
Clock::time_point stop_arrived;
sigset_t waited_signals;  // written once, before the signal thread starts
// Signals that the signal thread has taken and not yet acted on.
std::atomic<int> signals_in_hand{0};
// The signal that the process is ending by, once whoever ends it holds `lock`.
std::atomic<int> ending_by{0};

class Locked {
 public:
  Locked() { pthread_mutex_lock(&lock); }
  ~Locked() { pthread_mutex_unlock(&lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

// Ends the process now by `signal_number` with its default action. With
// `lock` held, which is never given back.
[[noreturn]] void end_by_default_action(int signal_number) {
  ending_by.store(signal_number);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  sigset_t this_signal;
  sigemptyset(&this_signal);
  sigaddset(&this_signal, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &this_signal, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

// What a run ended at once leaves as its feed.
const char* feed_left() {
  return final_write == FinalWrite::kInPlace ? "the feed is cut short" : "the feed is left as it was";
}

// Removes the registered file, says so in one WARN line that begins with
// `how`, and ends the process. With `lock` held.
[[noreturn]] void end_at_once(int signal_number, const std::string& how) {
  if (!registered_path.empty()) unlink(registered_path.c_str());
  clear_status_line();
  LOG_WARN(kLogTarget, how + "; " + feed_left());
  end_by_default_action(signal_number);
}

void act_on(int signal_number, Clock::time_point arrived) {
  pthread_mutex_lock(&lock);
  const std::string name = stopping_signal_name(signal_number);
  if (const int stop = stop_signal(); stop != 0) {
    if (arrived - stop_arrived < kSameStop) {
      LOG_DEBUG(kLogTarget, name + " within a second of " + stopping_signal_name(stop) + " belongs to the same stop");
    } else if (signal_number == SIGHUP) {
      LOG_DEBUG(kLogTarget, "SIGHUP after " + std::string(stopping_signal_name(stop)) + " leaves the stop as it is");
    } else if (final_write != FinalWrite::kDone) {
      end_at_once(signal_number, "Stopped at once by a second signal, " + name);
    }
  } else if (take_stop_request(signal_number)) {
    stop_arrived = arrived;
  } else if (final_write == FinalWrite::kDone) {
    end_by_default_action(signal_number);
  } else {
    end_at_once(signal_number, "Stopped at once by " + name);
  }
  pthread_mutex_unlock(&lock);
}

extern "C" void* take_signals(void*) {
  while (true) {
    const int signal_number = sigwaitinfo(&waited_signals, nullptr);
    if (signal_number <= 0) continue;
    // qemu-user ends a program by a signal through kill(2), which this wait
    // can take instead of the thread that raised it: the process then ends
    // from here, by the same signal.
    if (const int ending = ending_by.load(); ending != 0) end_by_default_action(ending);
    signals_in_hand.fetch_add(1);
    act_on(signal_number, Clock::now());
    signals_in_hand.fetch_sub(1);
  }
}

}  // namespace

void start_signal_handling() {
  sigemptyset(&waited_signals);
  for (int signal_number : kStoppingSignals) {
    struct sigaction previous {};
    if (sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    sigaddset(&waited_signals, signal_number);
  }
  if (sigisemptyset(&waited_signals)) return;  // all three ignored: nothing to wait for
  sigset_t previous_mask;
  pthread_sigmask(SIG_BLOCK, &waited_signals, &previous_mask);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const bool started = pthread_create(&thread, &attributes, take_signals, nullptr) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
}

void remove_on_signal(const std::string& path) {
  const Locked locked;
  registered_path = path;
}

void forget_removal_on_signal() {
  const Locked locked;
  registered_path.clear();
}

void registered_file_became_feed() {
  const Locked locked;
  registered_path.clear();
  if (final_write == FinalWrite::kReplacing) final_write = FinalWrite::kDone;
}

void final_write_begins(bool in_place) {
  const Locked locked;
  final_write = in_place ? FinalWrite::kInPlace : FinalWrite::kReplacing;
  // A write in place may wait for its reader for good (a FIFO nobody opens, a
  // pipe nobody reads), and only a signal can end that wait: there the first
  // signal ends the run at once. A stop taken already stays.
  if (in_place) refuse_stop_requests();
}

int final_write_ended(bool written) {
  // A signal taken before now is acted on first: it may still be the stop.
  while (true) {
    pthread_mutex_lock(&lock);
    if (signals_in_hand.load() == 0) break;
    pthread_mutex_unlock(&lock);
    std::this_thread::yield();
  }
  final_write = written ? FinalWrite::kDone : FinalWrite::kNotBegun;
  refuse_stop_requests();
  const int stop = stop_signal();
  pthread_mutex_unlock(&lock);
  return stop;
}

void end_by_signal(int signal_number) {
  pthread_mutex_lock(&lock);
  if (!registered_path.empty()) unlink(registered_path.c_str());
  end_by_default_action(signal_number);
}

void hold_signals_to_the_end() { pthread_mutex_lock(&lock); }

SignalsHeld::SignalsHeld() { pthread_mutex_lock(&lock); }

SignalsHeld::~SignalsHeld() { pthread_mutex_unlock(&lock); }

}  // namespace veldcast
