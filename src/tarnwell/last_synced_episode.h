#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "base/error.h"
#include "rss/channel.h"
#include "tarnwell/archive_site.h"

namespace veldcast::tarnwell {

// The last synced episode when the earlier feed gives none.
inline constexpr std::uint32_t DEFAULT_LAST_EPISODE = 1097;

// The number of the last archive episode that `items` already hold, taken from
// the link of the last item only (ArchiveSite::episode_of_link), or
// DEFAULT_LAST_EPISODE when the list is empty. A last link that names no
// episode is a kNoResumePoint error, which shows the form of `site`'s links:
// resuming from the default would add again every episode the feed already
// holds. A number that is not plain ASCII digits or does not fit in 32 bits is
// a kParse error.
std::expected<std::uint32_t, Error> last_synced_episode(const ArchiveSite& site, const std::vector<Item>& items);

}  // namespace veldcast::tarnwell
