#pragma once

#include <expected>
#include <vector>

#include "base/error.h"
#include "base/file_handle.h"
#include "rss/channel.h"

namespace veldcast::tarnwell {

// Reads an earlier feed from `file` (open for reading, not null) back into its
// items, in document order, and closes the file in every case.
//
// An XML error (also an empty, cut-off or unreadable file) is logged as one
// ERROR line "LINE:COLUMN MESSAGE" and ends the scan: the items read up to there
// are returned, an unfinished last item included. A pubDate that does not parse
// fails the whole scan with the date's kParse error. An enclosure length that is
// not an unsigned 64-bit decimal number leaves the length 0 with a WARN line.
std::expected<std::vector<Item>, Error> scan_existing_feed(FileHandle file);

}  // namespace veldcast::tarnwell
