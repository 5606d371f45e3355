#pragma once

#include <string>

#include "base/file_handle.h"

namespace veldcast {

// Opens the feed file of the previous run for reading; null when it cannot be
// opened, which means a run without a resume point. A FIFO opens at once, even
// with no writer yet (the same FIFO may be the new feed's destination); reads
// then block as usual while a writer is there.
FileHandle open_earlier_feed(const std::string& path);

}  // namespace veldcast
