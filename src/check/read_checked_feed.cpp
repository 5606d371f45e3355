/*
 * Turns a feed on disk into its items, or into one CRITICAL output that names the path and the
 * reason. open_feed admits regular files alone and hands over an open stream. The scan then takes
 * that stream, and a failed scan, an empty file and a reader error are told apart before the items
 * are moved out.
 */
#include "check/read_checked_feed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/file_handle.h"
#include "tarnwell/feed_scan.h"

namespace veldcast::check {
namespace {

PluginOutput critical(std::string text) { return {CheckStatus::kCritical, std::move(text), ""}; }

// The feed open for reading, or the reason it is not.
std::expected<FileHandle, PluginOutput> open_feed(const std::string& path) {
  // With O_NONBLOCK, opening a FIFO that has no writer returns at once, so that the fstat below
  // can refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::unexpected(critical("cannot open " + path + ": " + std::strerror(errno)));
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return std::unexpected(critical(path + " is not a regular file"));
  }
  FileHandle file(::fdopen(fd, "rb"));
  if (!file) {
    // Saved first, since close may overwrite errno.
    const int error = errno;
    ::close(fd);
    return std::unexpected(critical("cannot open " + path + ": " + std::strerror(error)));
  }
  return file;
}

}  // namespace

std::expected<std::vector<Item>, PluginOutput> read_checked_feed(const std::string& path) {
  auto file = open_feed(path);
  if (!file) return std::unexpected(std::move(file.error()));
  auto scanned = tarnwell::scan_existing_feed(std::move(*file));
  if (!scanned) return std::unexpected(critical(path + " is damaged: " + scanned.error().display()));
  if (scanned->file_was_empty) return std::unexpected(critical(path + " is empty"));
  if (!scanned->reader_error.empty()) {
    return std::unexpected(critical(path + " is damaged at " + scanned->reader_error));
  }
  return std::move(scanned->items);
}

}  // namespace veldcast::check
