#pragma once

#include <string>

#include "base/file_handle.h"

namespace veldcast {

// Opens the feed file of the previous run, named by -i, for reading; null when
// it cannot be opened, which means a run without a resume point. A FIFO is
// opened as any reader of one opens it: the call waits until a writer comes.
// Opening never makes a terminal the controlling one.
FileHandle open_earlier_feed(const std::string& path);

// The earlier feed when only the output path names it (no -i): as
// open_earlier_feed, but nothing where no document of an earlier run can lie.
// A pipe, a socket or a terminal (such as /dev/stdout in a pipeline) is where
// this run's feed goes, and reading it would wait for ever; a directory cannot
// be written either, which creating the output reports. Regular files and
// other devices, /dev/null included, are opened; the call never waits.
FileHandle open_implied_earlier_feed(const std::string& output_path);

}  // namespace veldcast
