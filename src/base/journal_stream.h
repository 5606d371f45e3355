#pragma once

#include <sys/types.h>

#include <string_view>

namespace veldcast {

// Whether `value`, a JOURNAL_STREAM value, names the file of `device` and
// `inode`. A service manager that connects a service's standard error to the
// journal sets JOURNAL_STREAM to that stream's device and inode numbers in
// decimal, joined by ":" (sd-daemon(3)). Anything else names no file.
bool journal_stream_names(std::string_view value, dev_t device, ino_t inode);

// Whether standard error is the journal's stream: JOURNAL_STREAM names it.
// Not when standard error was redirected elsewhere after the service manager
// set the variable, nor in a terminal, a pipe or a file of the user's.
bool stderr_is_journal_stream();

}  // namespace veldcast
