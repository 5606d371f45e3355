#pragma once

#include <expected>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/file_handle.h"
#include "rss/channel.h"
#include "xml/xml_event_reader.h"

namespace veldcast::tarnwell {

// What a scan found in an earlier feed.
struct ScannedFeed {
  // In document order; where the reader stopped at an error, the items read up
  // to there, an unfinished last item included.
  std::vector<Item> items;
  // "LINE:COLUMN MESSAGE" where the reader stopped at an error (also for an
  // empty, cut-off or unreadable file); empty when it read the document whole.
  std::string reader_error;
  // Whether the file ended before its first byte. A file that could not be
  // read is not empty.
  bool file_was_empty = false;
};

// Reads an earlier feed from `file` (open for reading, not null) back into its
// items and closes the file in every case. A reader error is also logged as one
// ERROR line. A pubDate that does not parse fails the whole scan with the
// date's kParse error. An enclosure length that is not an unsigned 64-bit
// decimal number leaves the length 0 with a WARN line. `options` say how the
// file is read (xml_event_reader.h).
std::expected<ScannedFeed, Error> scan_existing_feed(FileHandle file, const xml::XmlReadOptions& options = {});

// The items a run keeps from what a scan found: all of them when the reader
// took the feed to its end, none from an empty file (a fresh one, /dev/null).
// A feed that the reader could not take whole is a DamagedFeedError: writing
// the items read so far would drop the rest for good.
std::expected<std::vector<Item>, Error> items_to_keep(ScannedFeed scanned);

}  // namespace veldcast::tarnwell
