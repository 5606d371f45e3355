#pragma once

#include <cstdint>
#include <vector>

#include "rss/channel.h"
#include "tarnwell/archive.h"
#include "tarnwell/archive_site.h"
#include "tarnwell/walk_end.h"
#include "tarnwell/walk_observer.h"

namespace veldcast::tarnwell {

// Appends two items per episode published after `last_synced` to `items`, in
// ascending order, never asking for 155 or 1242, until the first episode whose
// record cannot be had, is dated after now, repeats the episode that `items`
// end with, or links to no episode or another one. That episode is logged at
// WARN and returned as the walk's end, and no size is asked for it. Each
// record's two sizes are asked for before either item is appended.
// A stop request (stop_request.h) ends the walk too, without a log line:
// before each request, and after a request or a probe that it cut short. The
// episode at which it stopped is not added, also when only its second probe
// remained, and is returned as a kStopped end.
// `site` is the archive's site: the log lines name its record addresses, and
// the items link to it. `observer`, when given, hears of every request and of
// every episode added.
WalkEnd walk_archive(Archive& archive, const ArchiveSite& site, std::uint32_t last_synced,
                     std::vector<Item>& items, WalkObserver* observer = nullptr);

}  // namespace veldcast::tarnwell
