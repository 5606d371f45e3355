/*
 * Runs prepare, write and commit in that order and tags a failure with the step it belongs to.
 */
#include "output/publish_feed.h"

#include <string_view>
#include <utility>

#include "rss/render_feed.h"

namespace veldcast {

std::expected<void, PublishError> publish_feed(const Channel& channel, FeedOutput& output) {
  const auto document = FeedDocument::prepare(channel);
  if (!document) return std::unexpected(PublishError{PublishStep::kPrepare, document.error()});
  auto written = document->write([&output](std::string_view block) { return output.write(block); });
  // Commits only after a successful write; otherwise a temporary file stays with the caller's
  // `output`, whose destructor removes it.
  if (written) written = output.commit();
  if (!written) return std::unexpected(PublishError{PublishStep::kWrite, std::move(written.error())});
  return {};
}

}  // namespace veldcast
