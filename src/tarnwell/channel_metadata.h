#pragma once

#include <vector>

#include "rss/channel.h"

namespace veldcast::tarnwell {

// A channel with the fixed metadata of every run and the given items.
Channel make_channel(std::vector<Item> items);

}  // namespace veldcast::tarnwell
