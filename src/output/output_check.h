#pragma once

#include <expected>
#include <string>

#include "base/error.h"

namespace veldcast {

// Whether the feed could be written to `path` now, answered by the open that
// writes it: FeedOutput::open(path), whose result is dropped at once (its
// temporary file, unnamed or named, goes with it; the destination is not
// touched). The same errors, with the same texts, as that open: a missing or
// unwritable directory, a directory or an empty path, a feed that is not
// writable. A device, a FIFO or a socket is not tried, as the feed is written
// to it in place and an open could wait for a reader or be seen by one: it
// passes here, and its open is judged when the feed is written.
std::expected<void, Error> check_feed_output(const std::string& path);

}  // namespace veldcast
