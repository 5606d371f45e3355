#pragma once

#include <string>

#include "base/file_handle.h"

namespace veldcast {

// Opens the feed file of the previous run for reading; null when it cannot be
// opened, which means a run without a resume point. A FIFO opens at once, even
// with no writer yet (the same FIFO may be the new feed's destination); reads
// then block as usual while a writer is there.
// Opening never makes a terminal the controlling one.
FileHandle open_earlier_feed(const std::string& path);

// The earlier feed when only the output path names it (no -i): as
// open_earlier_feed, but nothing where no document of an earlier run can lie.
// A pipe, a socket or a terminal (such as /dev/stdout in a pipeline) is where
// this run's feed goes, and reading it would wait for ever; a directory cannot
// be written either, which creating the output reports. Regular files and
// other devices, /dev/null included, are opened.
FileHandle open_implied_earlier_feed(const std::string& output_path);

}  // namespace veldcast
