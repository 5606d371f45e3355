/*
 * Turns the error or signal that stopped a walk into a WalkEnd and, for ends that need an
 * operator, into one line of text. The error's kind is first mapped to an end kind, which is
 * stored beside the episode, the error's display text and its HTTP status. The message is later
 * built from those stored fields alone, without the error. `added` is not filled in here, so it is
 * 0 in the values these functions make.
 */
#include "tarnwell/walk_end.h"

namespace veldcast::tarnwell {
namespace {

WalkEnd::Kind end_kind_of(const Error& error) {
  switch (error.kind()) {
    case Error::Kind::kHttp:
      // The HTTP client failed: no response arrived whole. (Its URL parser
      // makes errors of this kind too, but the built-in record address
      // always parses.)
      return WalkEnd::Kind::kArchiveUnreachable;
    // All three kinds count as having reached the newest episode, so a response that does not
    // decode raises no operator message.
    case Error::Kind::kDecode:
    case Error::Kind::kFutureEpisode:
    case Error::Kind::kRepeatedEpisode:
      return WalkEnd::Kind::kCaughtUp;
    case Error::Kind::kRefusedRecord:
      return WalkEnd::Kind::kArchiveRefused;
    case Error::Kind::kEpisodeLink:
      return WalkEnd::Kind::kRecordLinkNamesNoEpisode;
    case Error::Kind::kIo:
    case Error::Kind::kDamagedFeed:
    case Error::Kind::kNoResumePoint:
    case Error::Kind::kParse:
    case Error::Kind::kXml:
      break;  // not made inside the walk
  }
  return WalkEnd::Kind::kCaughtUp;
}

}  // namespace

WalkEnd WalkEnd::after_error(std::uint32_t episode, const Error& error) {
  return WalkEnd{end_kind_of(error), episode, error.display(), error.http_status()};
}

WalkEnd WalkEnd::stopped_at(std::uint32_t episode) {
  return WalkEnd{Kind::kStopped, episode, "Stopped by a signal"};
}

// Has to stay in step with needs_attention(): the two kinds that break out here are the two for
// which it answers false.
std::string WalkEnd::attention_message() const {
  switch (kind) {
    case Kind::kCaughtUp:
    case Kind::kStopped:
      break;
    case Kind::kArchiveUnreachable:
      return "The archive could not be reached for episode " + std::to_string(episode) + " (" + details +
             "); the next run tries again";
    case Kind::kArchiveRefused:
      return "The archive answered " + std::to_string(http_status) + " for episode " + std::to_string(episode) +
             "; the next run tries again";
    case Kind::kRecordLinkNamesNoEpisode:
      return "The archive's record for episode " + std::to_string(episode) + " was not added (" + details +
             "); the archive needs a look, and the next run asks for it again";
  }
  return {};
}

}  // namespace veldcast::tarnwell
