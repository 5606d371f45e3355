/*
 * Keeps at most one signal per accepting window: accept_stop_requests() opens it, and the first
 * taken signal or refuse_stop_requests() closes it.
 */
#include "base/stop_request.h"

#include <atomic>
#include <csignal>

namespace veldcast {
namespace {

std::atomic<bool> accepting{false};
std::atomic<int> taken_signal{0};

}  // namespace

void accept_stop_requests() {
  // Cleared before the window opens; the other way round could wipe out a signal taken in between.
  taken_signal.store(0);
  accepting.store(true);
}

void refuse_stop_requests() { accepting.store(false); }

bool take_stop_request(int signal_number) {
  if (!accepting.exchange(false)) return false;
  taken_signal.store(signal_number);
  return true;
}

int stop_signal() { return taken_signal.load(); }

const char* stopping_signal_name(int signal_number) {
  switch (signal_number) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "another signal";
  }
}

}  // namespace veldcast
