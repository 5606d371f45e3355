#pragma once

#include <expected>
#include <string>

#include "base/error.h"
#include "rss/channel.h"

namespace veldcast {

// The whole RSS 2.0 + iTunes document of `channel`, or the XML writer's error
// (never a partial document). Reads the clock once for lastBuildDate.
std::expected<std::string, Error> render_feed(const Channel& channel);

// Appends the document of `channel` to `buffer`; stops at the first error.
std::expected<void, Error> write_channel(std::string& buffer, const Channel& channel);

}  // namespace veldcast
