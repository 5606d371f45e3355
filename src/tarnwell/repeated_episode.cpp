#include "tarnwell/repeated_episode.h"

#include <string>

namespace veldcast::tarnwell {

bool repeats_last_episode(const TarnwellData& record, const std::vector<Item>& items) {
  if (items.size() < 2) return false;
  const Item& hour_one = items[items.size() - 2];
  const Item& hour_two = items.back();
  return record.abs_file == hour_one.enclosure.url && record.abs_file_next == hour_two.enclosure.url;
}

Error repeated_episode_error() {
  const std::string details = "The archive repeated the previous episode";
  return Error(Error::Kind::kRepeatedEpisode, details,
               "RepeatedEpisodeError { details: " + quote_literal(details) + " }");
}

}  // namespace veldcast::tarnwell
