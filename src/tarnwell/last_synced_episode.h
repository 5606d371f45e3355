#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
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

// The episode number that `link` names by EPISODE_LINK_PATTERN, or nothing
// when the link does not match. Captured digits that are not plain ASCII or do
// not fit in 32 bits are a kParse error.
std::expected<std::optional<std::uint32_t>, Error> episode_named_by_link(const std::string& link);

// The number of the last archive episode that `items` already hold, taken from
// the link of the last item only, or DEFAULT_LAST_EPISODE when the list is
// empty. A last link that names no episode is a kNoResumePoint error: resuming
// from the default would add again every episode the feed already holds.
// A number that is not plain ASCII digits or does not fit in 32 bits is a
// kParse error.
std::expected<std::uint32_t, Error> last_synced_episode(const std::vector<Item>& items);

}  // namespace veldcast::tarnwell
