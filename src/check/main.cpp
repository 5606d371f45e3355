// check_veldcast: a monitoring plugin that says whether the feed still grows.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/logging.h"
#include "base/wall_clock.h"
#include "check/check_command_line.h"
#include "check/feed_freshness.h"
#include "check/plugin_output.h"
#include "check/read_checked_feed.h"

namespace veldcast::check {
namespace {

int finish(std::string_view text, int status) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return status;
}

int real_main(int argc, char** argv) {
  // The scan's own log lines would add to the plugin's one line.
  init_logging(0, true);
  auto options = parse_check_command_line(std::vector<std::string>(argv, argv + argc));
  if (!options) return finish(options.error().text, options.error().status);

  auto items = read_checked_feed(options->feed_path);
  const PluginOutput output =
      items ? assess_feed(*items, *options, unix_seconds_now()) : std::move(items.error());
  return finish(plugin_line(output), static_cast<int>(output.status));
}

}  // namespace
}  // namespace veldcast::check

int main(int argc, char** argv) { return veldcast::check::real_main(argc, argv); }
