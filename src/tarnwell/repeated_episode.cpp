/*
 * Spots a repeated record by its two addresses, both of which must match.
 */
#include "tarnwell/repeated_episode.h"

namespace veldcast::tarnwell {

bool repeats_last_episode(const TarnwellData& record, const std::vector<Item>& items) {
  // Also keeps size() - 2 from wrapping around.
  if (items.size() < 2) return false;
  const Item& hour_one = items[items.size() - 2];
  const Item& hour_two = items.back();
  return record.abs_file == hour_one.enclosure.url && record.abs_file_next == hour_two.enclosure.url;
}

}  // namespace veldcast::tarnwell
