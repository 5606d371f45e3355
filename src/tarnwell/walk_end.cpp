#include "tarnwell/walk_end.h"

namespace veldcast::tarnwell {

WalkEnd WalkEnd::after_error(std::uint32_t episode, const Error& error) {
  // Only the HTTP client makes errors of this kind: whatever response arrived
  // whole went on to the record decoder, whose errors are of their own kind.
  const Kind kind = error.kind() == Error::Kind::kHttp ? Kind::kArchiveUnreachable : Kind::kCaughtUp;
  return WalkEnd{kind, episode, error.display()};
}

std::string WalkEnd::attention_message() const {
  switch (kind) {
    case Kind::kCaughtUp:
      break;
    case Kind::kArchiveUnreachable:
      return "The archive could not be reached for episode " + std::to_string(episode) + " (" + details +
             "); the next run tries again";
  }
  return {};
}

}  // namespace veldcast::tarnwell
