#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "rss/channel.h"

namespace veldcast {

// Receives a rendered document in order, one block at a time. An error stops
// the rendering, which returns it.
using BlockWriter = std::function<std::expected<void, Error>(std::string_view block)>;

// A block is handed on once it holds this many bytes, at the end of an item.
inline constexpr std::size_t kFeedBlockSize = 256 * 1024;

// The RSS 2.0 + iTunes document of one channel, ready to be written: the clock
// has been read for lastBuildDate and every item's date is known to be
// writable, so writing can fail only where the destination fails. It refers to
// the channel, which must outlive it unchanged.
class FeedDocument {
 public:
  // The error of the first item whose date cannot be written (years 0000 to
  // 9999 only), before any text is rendered.
  static std::expected<FeedDocument, Error> prepare(const Channel& channel);

  // Renders the document into blocks of at least kFeedBlockSize bytes (the
  // last one may be smaller) and hands each to `write_block` as soon as it is
  // full, so that only one block is held at a time. Returns the first error of
  // `write_block`; nothing is rendered after it.
  std::expected<void, Error> write(const BlockWriter& write_block) const;

  // Appends the whole document to `buffer`.
  std::expected<void, Error> append_to(std::string& buffer) const;

 private:
  FeedDocument(const Channel& channel, std::string last_build_date)
      : channel_(&channel), last_build_date_(std::move(last_build_date)) {}

  const Channel* channel_;
  std::string last_build_date_;
};

// The whole document of `channel` in memory, or the error of preparing it
// (never a partial document). Reads the clock once for lastBuildDate.
std::expected<std::string, Error> render_feed(const Channel& channel);

// Appends the document of `channel` to `buffer`; on an error nothing is appended.
std::expected<void, Error> write_channel(std::string& buffer, const Channel& channel);

}  // namespace veldcast
