/*
 * Joins plain text without padding: episode 42 gives an address ending in
 * "/archives/show_data/42".
 */
#include "tarnwell/archive.h"

#include "settings.h"

namespace veldcast::tarnwell {

std::string record_address(std::uint32_t episode) {
  return std::string(ARCHIVE_BASE_URL) + "/archives/show_data/" + std::to_string(episode);
}

}  // namespace veldcast::tarnwell
