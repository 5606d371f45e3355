#include "output/signal_cleanup.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace veldcast {
namespace {

constexpr int kCleanedUpSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler reads the path only while `armed` is set; the path is written
// only while it is clear. A handler may run on any thread, hence the atomic.
char registered_path[PATH_MAX];
std::atomic<bool> armed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler needs a lock-free flag");

// Only async-signal-safe calls. SA_RESETHAND has restored the default action
// and SA_NODEFER leaves the signal unblocked, so raise() ends the process now.
extern "C" void remove_then_end(int signal_number) {
  if (armed.load()) unlink(registered_path);
  raise(signal_number);
  _exit(128 + signal_number);
}

}  // namespace

void install_signal_cleanup() {
  for (int signal_number : kCleanedUpSignals) {
    struct sigaction previous {};
    if (sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = remove_then_end;
    sigemptyset(&action.sa_mask);
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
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

SignalsHeld::SignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal_number : kCleanedUpSignals) sigaddset(&held, signal_number);
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace veldcast
