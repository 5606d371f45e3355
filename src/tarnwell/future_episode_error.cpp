/*
 * Renders the details plain for display and quoted for debugging, and packs both into a general
 * Error.
 */
#include "tarnwell/future_episode_error.h"

namespace veldcast::tarnwell {

std::string FutureEpisodeError::debug() const {
  return "FutureEpisodeError { details: " + quote_literal(details) + " }";
}

Error FutureEpisodeError::to_error() const {
  return Error(Error::Kind::kFutureEpisode, display(), debug());
}

}  // namespace veldcast::tarnwell
