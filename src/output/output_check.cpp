/*
 * Tests an output path by really opening it, except where the feed would be written in place.
 */
#include "output/output_check.h"

#include <sys/stat.h>

#include "output/feed_output.h"

namespace veldcast {
namespace {

bool is_written_in_place(const std::string& path) {
  struct stat status {};
  // Follows links, so /dev/stdout is judged by what it leads to. A failed stat gives false, which
  // leaves the error to FeedOutput::open.
  if (stat(path.c_str(), &status) != 0) return false;
  return S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) || S_ISFIFO(status.st_mode) ||
         S_ISSOCK(status.st_mode);
}

}  // namespace

std::expected<void, Error> check_feed_output(const std::string& path) {
  if (is_written_in_place(path)) return {};
  auto output = FeedOutput::open(path);
  if (!output) return std::unexpected(std::move(output.error()));
  return {};
}

}  // namespace veldcast
