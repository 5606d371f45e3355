#pragma once

#include <expected>
#include <string>
#include <vector>

#include "check/plugin_output.h"
#include "rss/channel.h"

namespace veldcast::check {

// Reads the feed at `path` with the scan that veldcast resumes from: its items,
// or the CRITICAL output for a feed that cannot be opened, is no regular file
// (a FIFO is never waited on), is empty, or cannot be read whole (cut short,
// not well-formed, a pubDate that does not parse). The scan logs through the
// program's logger, which the caller silences.
std::expected<std::vector<Item>, PluginOutput> read_checked_feed(const std::string& path);

}  // namespace veldcast::check
