#include "output/signal_cleanup.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "base/stop_request.h"

namespace veldcast {
namespace {

constexpr int kCleanedUpSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler reads the path only while `armed` is set; the path is written
// only while it is clear. A handler may run on any thread, hence the atomic.
char registered_path[PATH_MAX];
std::atomic<bool> armed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler needs a lock-free flag");

// Restores the default action of `signal_number` and raises it; SA_NODEFER
// has left it unblocked in a handler, so this ends the process now.
// Async-signal-safe.
[[noreturn]] void end_by_default_action(int signal_number) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

// Only async-signal-safe calls: a signal taken as a stop request (during the
// walk, see stop_request.h) returns at once and the walk ends by itself;
// any other removes the registered file and ends the process.
extern "C" void remove_then_end(int signal_number) {
  if (take_stop_request(signal_number)) return;
  if (armed.load()) unlink(registered_path);
  end_by_default_action(signal_number);
}

}  // namespace

void install_signal_cleanup() {
  for (int signal_number : kCleanedUpSignals) {
    struct sigaction previous {};
    if (sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = remove_then_end;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_NODEFER;
    sigaction(signal_number, &action, nullptr);
  }
}

void remove_on_signal(const char* path) {
  armed.store(false);
  const std::size_t length = std::strlen(path);
  if (length >= sizeof registered_path) return;
  std::memcpy(registered_path, path, length + 1);
  armed.store(true);
}

void forget_removal_on_signal() { armed.store(false); }

void end_by_signal(int signal_number) {
  forget_removal_on_signal();
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
  end_by_default_action(signal_number);
}

SignalsHeld::SignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal_number : kCleanedUpSignals) sigaddset(&held, signal_number);
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace veldcast
