#pragma once

namespace veldcast {

// A stop asked for by a signal while the walk over the archive and the final
// write of the feed run: the walk ends early, the feed is written with what it
// found, and the run then ends by that signal (see signal_cleanup.h for how the
// signal gets here).
//
// The state is two atomics: the thread that takes the signals sets
// them, and the run's thread reads them (the walk's checks and the HTTP
// transfer's progress callback). The exchange lets exactly one signal be taken
// per accepting window.

// From now on the first SIGTERM, SIGINT or SIGHUP is kept as a stop request
// instead of ending the process. Forgets any request taken before.
void accept_stop_requests();

// From now on no signal is taken as a stop request; one taken already stays.
void refuse_stop_requests();

// For the thread that takes the signals: keeps `signal_number` as the stop request and
// returns true if requests are accepted and none was taken yet; otherwise
// returns false and the caller handles the signal as it would without.
bool take_stop_request(int signal_number);

// The signal taken as a stop request, or 0 for none.
int stop_signal();

inline bool stop_requested() { return stop_signal() != 0; }

// "SIGTERM", "SIGINT" or "SIGHUP"; "another signal" for any other.
const char* stopping_signal_name(int signal_number);

}  // namespace veldcast
