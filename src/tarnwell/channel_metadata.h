#pragma once

#include <vector>

#include "rss/channel.h"
#include "tarnwell/archive_site.h"

namespace veldcast::tarnwell {

// A channel with the fixed metadata of every run, linking to `site`, and the
// given items.
Channel make_channel(const ArchiveSite& site, std::vector<Item> items);

}  // namespace veldcast::tarnwell
