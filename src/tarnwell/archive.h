#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "tarnwell/tarnwell_data.h"

namespace veldcast::tarnwell {

// The broadcaster's archive as the walk sees it: one record per episode
// number, and the size of each MP3 file that a record names. The walk asks one
// question at a time and never two at once.
class Archive {
 public:
  virtual ~Archive() = default;

  // The record of `episode`, or why there is none: the archive could not be
  // reached (an error of kind kHttp), or its answer is not a record (kDecode;
  // kRefusedRecord when it came with a status that refuses the request).
  virtual std::expected<TarnwellData, Error> record(std::uint32_t episode) = 0;

  // The size in bytes of the file at `address`; 0 when it cannot be learned.
  virtual std::uint64_t media_size(std::string_view address) = 0;

 protected:
  Archive() = default;
  Archive(const Archive&) = default;
  Archive& operator=(const Archive&) = default;
};

// Makes the archive that a walk asks, or fails with why it cannot be had. The
// sync calls it once, after the earlier feed is read, so that a run that ends
// at its earlier feed makes nothing of the archive (no HTTP client).
using ArchiveMaker = std::function<std::expected<std::unique_ptr<Archive>, Error>()>;

}  // namespace veldcast::tarnwell
