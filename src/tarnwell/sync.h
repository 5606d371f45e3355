#pragma once

#include <expected>

#include "base/error.h"
#include "base/file_handle.h"
#include "rss/channel.h"
#include "tarnwell/archive.h"
#include "tarnwell/archive_site.h"
#include "tarnwell/walk_end.h"
#include "tarnwell/walk_observer.h"

namespace veldcast::tarnwell {

// The channel of one run and how its walk over the archive ended.
struct SyncedChannel {
  Channel channel;
  WalkEnd walk_end;
};

// The complete channel of one run: the items of the earlier feed (none when
// `earlier_feed` is null), then two items per episode published after the last
// synced one, then the fixed metadata, linking to `site`. Takes the file and
// closes it before the archive is made: `make_archive` is called once the
// earlier feed is read, and the walk asks the archive it gives, which is
// released before the call returns. Fails when the earlier feed is not empty
// but cannot be read to its end (a DamagedFeedError, after the reader's ERROR
// line), when its dates or resume number do not parse, or when the archive
// cannot be made. Every failure inside the walk ends the walk with a WARN
// line, including a record that repeats the episode before it, and is
// returned as the walk's end beside the channel.
// `observer`, when given, follows the walk.
// From the start of the walk on, the first SIGTERM, SIGINT or SIGHUP is a stop
// request (stop_request.h) that ends the walk as a kStopped end; the caller
// finds the signal in stop_signal() afterwards. Requests are still accepted
// when this returns, so that a signal during the feed's write is a stop too:
// the caller refuses them once it has written the feed.
std::expected<SyncedChannel, Error> sync_channel(const ArchiveSite& site, FileHandle earlier_feed,
                                                 const ArchiveMaker& make_archive,
                                                 WalkObserver* observer = nullptr);

}  // namespace veldcast::tarnwell
