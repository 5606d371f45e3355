#pragma once

#include <vector>

#include "rss/channel.h"
#include "tarnwell/tarnwell_data.h"

namespace veldcast::tarnwell {

// Whether `record` is the episode that `items` end with: its two MP3 addresses
// are the enclosures of the last two items, in order. An archive that answers
// an episode number it does not have with its latest record would otherwise be
// walked without end; Error::repeated_episode() ends the walk on such a record.
bool repeats_last_episode(const TarnwellData& record, const std::vector<Item>& items);

}  // namespace veldcast::tarnwell
