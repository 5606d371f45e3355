#pragma once

#include <signal.h>

namespace veldcast {

// What becomes of the run when it is stopped: SIGTERM (a service manager's
// stop), SIGINT (Ctrl-C) and SIGHUP (a closed terminal). While the walk over
// the archive accepts stop requests (stop_request.h), the first of them is
// taken as one and the handler returns: the walk ends, the feed is written
// with what it found, and the run calls end_by_signal(). Any other such
// signal, a second one among them, removes the one file registered at that
// moment, then ends the process by the same signal with its default action,
// so the parent sees the usual status (128 + the signal's number in a
// shell). SIGKILL cannot be caught; the output keeps the window in which a
// named temporary file exists as short as it can.

// Installs the handlers; call once, early, from the main thread. A signal that
// the process was started with ignored (nohup, a background job) stays ignored.
void install_signal_cleanup();

// Registers `path` as the file to remove, replacing any earlier one. The path
// is copied; a path too long for the copy is not registered. Not to be called
// from a signal handler.
void remove_on_signal(const char* path);

// Nothing is removed from now on.
void forget_removal_on_signal();

// Ends the process by `signal_number` with its default action, as if the
// signal had not been caught: for a run that kept what it found after a stop
// request. Does not return.
[[noreturn]] void end_by_signal(int signal_number);

// Holds the three signals back on the calling thread while it lives, so that
// making or renaming a file and registering or forgetting it happen as one
// step; a signal that arrives meanwhile is handled when the object goes.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace veldcast
