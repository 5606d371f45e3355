#pragma once

#include <string>

namespace veldcast {

// What becomes of the run when it is stopped: SIGTERM (a service manager's
// stop, timeout(1)), SIGINT (Ctrl-C) and SIGHUP (a closed terminal).
//
// The three are blocked on every thread and taken by one thread of their own,
// which only waits for them (sigwaitinfo) and acts on them; no thread of the
// program or of libcurl ever runs a signal handler, so the run's work is never
// interrupted, and the acting is free to take locks and to log.
//
// While stop requests are accepted (stop_request.h: from the start of the
// walk to the end of the final write), the first signal is taken as the stop:
// the walk ends, the feed is written with what it found, and the run calls
// end_by_signal(). The same stop is often signalled twice:
// timeout(1) and supervisors signal the process and then its group, and a
// closing terminal sends two hang-ups. So every signal that comes within one
// second of the stop's first belongs to that stop, and so does every SIGHUP,
// which nobody sends on purpose. A SIGINT or SIGTERM one second or more after
// it ends the run at once, as does any signal while no stop can be taken (the
// earlier feed is being read): the one file registered at that moment is
// removed, one WARN line says what became of the feed, and the process ends by
// that signal with its default action, so the parent sees the usual status
// (128 + the signal's number in a shell). Once the run's final write has
// replaced the feed, a later signal of the stop is left to the run, which ends
// by the stop's signal anyway; without a stop, such a signal ends the run at
// once and quietly, as there is nothing left to say.
//
// SIGKILL cannot be caught; the output keeps the window in which a named
// temporary file exists as short as it can.

// Blocks the three signals on the calling thread, which must be the main
// thread before it starts any other (every thread inherits the block), and
// starts the thread that takes them. A signal that the process was started
// with ignored (nohup, a background job) stays ignored. Where no thread can be
// started, the signals keep their default actions: they end the run at once.
void start_signal_handling();

// Registers `path` as the file to remove, replacing any earlier one.
void remove_on_signal(const std::string& path);

// Nothing is removed from now on.
void forget_removal_on_signal();

// The registered file was renamed over the feed: nothing is removed from now
// on, and a final write that began is done.
void registered_file_became_feed();

// The run's final write of the feed begins now; `in_place` when the output is
// written where it is (standard output, a device, a FIFO) rather than replaced.
// A signal that ends the run at once during it says what it left. A write in
// place can wait for its reader for good, so no signal is taken as a stop
// request during it: the first one ends the run at once.
void final_write_begins(bool in_place);

// The final write is over, `written` when the feed holds the new text: from
// now on no signal is taken as a stop request. Returns the signal of the stop
// taken, during the walk or the write, or 0 for none.
int final_write_ended(bool written);

// Removes the registered file, if any, and ends the process by `signal_number`
// with its default action, as if the signal had not been caught: for a run
// that kept what it found after a stop request. Does not return.
[[noreturn]] void end_by_signal(int signal_number);

// From now on a signal is held back for good: for a run whose work is done and
// that is ending with its status.
void hold_signals_to_the_end();

// Holds back the acting on a signal while it lives, so that making or renaming
// a file and registering or forgetting it happen as one step; a signal that
// arrives meanwhile is acted on when the object goes. May be nested.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

}  // namespace veldcast
