#pragma once

namespace veldcast {

// A stop asked for by a signal while the walk over the archive runs: the walk
// ends early, the feed is written with what it found, and the run then ends by
// that signal (see signal_cleanup.h for how the signal gets here).
//
// Signal safety: the state is two lock-free atomics, and the signal handler
// only calls take_stop_request(), which does one exchange and one store on
// them; no lock, no allocation, nothing that could be half done when the
// handler interrupts the main thread. The exchange lets exactly one signal be
// taken per accepting window, also when two arrive at once on two threads.
// Everything else reads the atomics, from the walk's thread (the walk's checks
// and the HTTP transfer's progress callback).

// From now on the first SIGTERM, SIGINT or SIGHUP is kept as a stop request
// instead of ending the process. Forgets any request taken before.
void accept_stop_requests();

// From now on no signal is taken as a stop request; one taken already stays.
void refuse_stop_requests();

// For the signal handler: keeps `signal_number` as the stop request and
// returns true if requests are accepted and none was taken yet; otherwise
// returns false and the caller handles the signal as it would without.
bool take_stop_request(int signal_number);

// The signal taken as a stop request, or 0 for none.
int stop_signal();

inline bool stop_requested() { return stop_signal() != 0; }

// "SIGTERM", "SIGINT" or "SIGHUP"; "another signal" for any other.
const char* stopping_signal_name(int signal_number);

}  // namespace veldcast
