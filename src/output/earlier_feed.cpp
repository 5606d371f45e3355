#include "output/earlier_feed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veldcast {
namespace {

bool is_stream_or_directory(mode_t mode) { return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISDIR(mode); }

// Looked at before opening, so that no FIFO gets a reader it did not ask for.
bool names_a_stream_or_directory(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && is_stream_or_directory(status.st_mode);
}

FileHandle open_descriptor(int fd) {
  FileHandle file(fdopen(fd, "r"));
  if (!file) close(fd);
  return file;
}

}  // namespace

FileHandle open_earlier_feed(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return open_descriptor(fd);
}

FileHandle open_implied_earlier_feed(const std::string& output_path) {
  if (names_a_stream_or_directory(output_path)) return nullptr;
  // Without waiting, and looked at again once open, in case a FIFO took the
  // path's place in between.
  const int fd = open(output_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status {};
  if (fstat(fd, &status) != 0 || is_stream_or_directory(status.st_mode) || isatty(fd) == 1) {
    close(fd);
    return nullptr;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return open_descriptor(fd);
}

}  // namespace veldcast
