#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "rss/channel.h"

namespace veldcast::tarnwell {

// Matched against the link of the last item of the earlier feed, in UTF mode,
// anchored at both ends of the whole link; group 1 is the episode number.
inline constexpr std::string_view EPISODE_LINK_PATTERN = R"(^.*/archives/show/(\d+)/$)";

// The last synced episode when the earlier feed gives none.
inline constexpr std::string_view DEFAULT_LAST_EPISODE = "1097";

// The number of the last archive episode that `items` already hold, taken from
// the link of the last item only, or DEFAULT_LAST_EPISODE when the list is
// empty or that link does not match. A number that is not plain ASCII digits or
// does not fit in 32 bits is a kParse error.
std::expected<std::uint32_t, Error> last_synced_episode(const std::vector<Item>& items);

}  // namespace veldcast::tarnwell
