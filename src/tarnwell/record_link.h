#pragma once

#include <cstdint>
#include <string>

#include "tarnwell/tarnwell_data.h"

namespace veldcast::tarnwell {

// The link that the items of `record` carry: the archive's base address
// followed directly by the record's link.
std::string item_link(const TarnwellData& record);

// Whether the items of `record` link to `episode`, so that a later run resumes
// after it. A link that names no episode, or another one, would make the next
// run start over or skip: such a record is never added, and
// Error::episode_link() ends the walk at it.
bool links_to_episode(const TarnwellData& record, std::uint32_t episode);

}  // namespace veldcast::tarnwell
