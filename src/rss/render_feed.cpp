// Placeholder until the XML writer lands.
#include "rss/render_feed.h"

namespace veldcast {

std::expected<std::string, Error> render_feed(const Channel& channel) {
  std::string buffer;
  if (auto written = write_channel(buffer, channel); !written) return std::unexpected(written.error());
  return buffer;
}

std::expected<void, Error> write_channel(std::string& buffer, const Channel& channel) {
  buffer += "<rss>" + channel.title + "</rss>";
  return {};
}

}  // namespace veldcast
