#pragma once

#include <string>

#include "base/error.h"

namespace veldcast::tarnwell {

// Reports that an archive record is dated after the current time.
struct FutureEpisodeError {
  explicit FutureEpisodeError(std::string details_text) : details(std::move(details_text)) {}

  // The details unchanged; also the error's description. It has no cause.
  const std::string& display() const { return details; }
  // FutureEpisodeError { details: "…" }
  std::string debug() const;
  // The same renderings as a member of the general error family.
  Error to_error() const;

  std::string details;
};

}  // namespace veldcast::tarnwell
