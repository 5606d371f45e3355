/*
 * Derives the resume number from the last item alone, so the items must stand in episode order,
 * newest at the end.
 */
#include "tarnwell/last_synced_episode.h"

#include <string>
#include <utility>

#include "base/logging.h"
#include "tarnwell/log_target.h"

namespace veldcast::tarnwell {

std::expected<std::uint32_t, Error> last_synced_episode(const ArchiveSite& site, const std::vector<Item>& items) {
  std::uint32_t number = DEFAULT_LAST_EPISODE;
  if (!items.empty()) {
    const std::string& link = items.back().link;
    auto named = site.episode_of_link(link);
    if (!named) return std::unexpected(std::move(named.error()));
    // The outer layer, checked above, carries a parse failure; an empty inner one means the link
    // names no episode.
    if (!*named) return std::unexpected(Error::no_resume_point(link, site.episode_link_form()));
    number = **named;
  }
  LOG_DEBUG(kLogTarget, "Using " + std::to_string(number) + " as last episode synced");
  return number;
}

}  // namespace veldcast::tarnwell
