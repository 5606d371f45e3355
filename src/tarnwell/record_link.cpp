#include "tarnwell/record_link.h"

#include "settings.h"
#include "tarnwell/last_synced_episode.h"

namespace veldcast::tarnwell {

std::string item_link(const TarnwellData& record) { return std::string(ARCHIVE_BASE_URL) + record.link; }

bool links_to_episode(const TarnwellData& record, std::uint32_t episode) {
  const auto named = episode_named_by_link(item_link(record));
  return named && *named && **named == episode;
}

Error episode_link_error(std::uint32_t episode, const TarnwellData& record) {
  const std::string link = item_link(record);
  const std::string details = "The record's link does not name the episode asked for, so a feed "
                              "holding it could not be resumed";
  std::string display = "its link " + quote_literal(link) + " does not name episode " +
                        std::to_string(episode) + ", so a feed holding it could not be resumed";
  std::string debug = "EpisodeLinkError { episode: " + std::to_string(episode) +
                      ", link: " + quote_literal(link) + ", details: " + quote_literal(details) + " }";
  return Error(Error::Kind::kEpisodeLink, std::move(display), std::move(debug));
}

}  // namespace veldcast::tarnwell
