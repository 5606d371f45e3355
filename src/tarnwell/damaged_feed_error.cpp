/*
 * Builds the details text once and uses it twice, plain for display and quoted in the debug form,
 * so both renderings agree.
 */
#include "tarnwell/damaged_feed_error.h"

#include <string>

namespace veldcast::tarnwell {

Error damaged_feed_error(std::string_view reader_error) {
  const std::string details = "The earlier feed could not be read whole (" + std::string(reader_error) +
                              ") and was left as it was; move it away to start a new feed";
  return Error(Error::Kind::kDamagedFeed, details, "DamagedFeedError { details: " + quote_literal(details) + " }");
}

}  // namespace veldcast::tarnwell
