#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace veldcast::tarnwell {

// How the walk over the archive ended. Every end keeps the items made before
// it and lets the feed be written; some ends also need an operator's
// attention, which the run reports after writing the feed.
struct WalkEnd {
  enum class Kind {
    // The archive has nothing newer to give: the response to a record request
    // arrived whole but is not a new published record (an episode dated later,
    // a page that is not a record, such as a 404 page, or a record that repeats
    // the episode before it), or the episode numbers ran out.
    kCaughtUp,
    // A record request failed in the HTTP client: name resolution, connecting,
    // TLS, a time limit, a connection closed before the response was whole, a
    // broken gzip coding, a body over the size limit, redirects that cannot be
    // followed. The next run asks for the same episode again.
    kArchiveUnreachable,
    // The archive, or a proxy on the way, refused the record request: a status
    // of 400 or above other than 404 and 410 (401, 403, 407, 429, 5xx) with a
    // body that is not a record. The next run asks for the same episode again.
    kArchiveRefused,
    // A record arrived whose link does not name the episode asked for (a
    // changed link format, an empty link). It is not added, since the next run
    // could not resume after it; the archive needs someone to look at it.
    kRecordLinkNamesNoEpisode,
    // A signal asked the run to stop (stop_request.h) before the walk was
    // done. The episode it was at is not added; the next run asks for it.
    kStopped,
  };

  // The end of a walk that stopped at `episode` with `error`.
  static WalkEnd after_error(std::uint32_t episode, const Error& error);
  // The end of a walk that a signal stopped at `episode`.
  static WalkEnd stopped_at(std::uint32_t episode);

  // A stopped walk needs none: the run ends by the signal.
  bool needs_attention() const { return kind != Kind::kCaughtUp && kind != Kind::kStopped; }
  // For an end that needs attention: the one ERROR line that tells an operator
  // what happened and what follows. Empty for the others.
  std::string attention_message() const;

  Kind kind = Kind::kCaughtUp;
  // The episode number at which the walk ended (0 when it ran out of numbers).
  std::uint32_t episode = 0;
  // What went wrong there, for people (the error's display text).
  std::string details;
  // The status of the refusing response (kArchiveRefused), else 0.
  long http_status = 0;
  // How many episodes the walk added.
  std::uint32_t added = 0;
};

}  // namespace veldcast::tarnwell
