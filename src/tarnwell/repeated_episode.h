#pragma once

#include <vector>

#include "base/error.h"
#include "rss/channel.h"
#include "tarnwell/tarnwell_data.h"

namespace veldcast::tarnwell {

// Whether `record` is the episode that `items` end with: its two MP3 addresses
// are the enclosures of the last two items, in order. An archive that answers
// an episode number it does not have with its latest record would otherwise be
// walked without end.
bool repeats_last_episode(const TarnwellData& record, const std::vector<Item>& items);

// The error that ends the walk on such a record:
//   RepeatedEpisodeError { details: "The archive repeated the previous episode" }
Error repeated_episode_error();

}  // namespace veldcast::tarnwell
