#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "tarnwell/tarnwell_data.h"

namespace veldcast::tarnwell {

// The link that the items of `record` carry: the archive's base address
// followed directly by the record's link.
std::string item_link(const TarnwellData& record);

// Whether the items of `record` link to `episode`, so that a later run resumes
// after it. A link that names no episode, or another one, would make the next
// run start over or skip: such a record is never added.
bool links_to_episode(const TarnwellData& record, std::uint32_t episode);

// The error that ends the walk at such a record; its debug rendering names the
// link:
//   EpisodeLinkError { episode: N, link: "...", details: "..." }
Error episode_link_error(std::uint32_t episode, const TarnwellData& record);

}  // namespace veldcast::tarnwell
