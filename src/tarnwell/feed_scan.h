#pragma once

#include <expected>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/file_handle.h"
#include "rss/channel.h"
#include "xml/xml_event_reader.h"

namespace veldcast::tarnwell {

// Reads an earlier feed from `file` (open for reading, not null) back into its
// items, in document order, and closes the file in every case.
//
// An XML error (also an empty, cut-off or unreadable file) is logged as one
// ERROR line "LINE:COLUMN MESSAGE" and ends the scan: the items read up to there
// are returned, an unfinished last item included, and `reader_error` (if not
// null) receives that "LINE:COLUMN MESSAGE"; it is not touched when the
// document was read to its end. A pubDate that does not parse fails the whole scan with
// the date's kParse error. An enclosure length that is not an unsigned 64-bit
// decimal number leaves the length 0 with a WARN line. `options` say how the
// file is read (xml_event_reader.h).
std::expected<std::vector<Item>, Error> scan_existing_feed(FileHandle file, std::string* reader_error = nullptr,
                                                           const xml::XmlReadOptions& options = {});

}  // namespace veldcast::tarnwell
