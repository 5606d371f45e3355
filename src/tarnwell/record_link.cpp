/*
 * Builds a record's full link and tests it with the same parser that finds the resume number.
 */
#include "tarnwell/record_link.h"

#include "settings.h"
#include "tarnwell/last_synced_episode.h"

namespace veldcast::tarnwell {

std::string item_link(const TarnwellData& record) { return std::string(ARCHIVE_BASE_URL) + record.link; }

bool links_to_episode(const TarnwellData& record, std::uint32_t episode) {
  const auto named = episode_named_by_link(item_link(record));
  // A parse error counts as no match.
  return named && *named && **named == episode;
}

}  // namespace veldcast::tarnwell
