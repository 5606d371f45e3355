#include "output/earlier_feed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veldcast {
namespace {

// Looked at before opening, so that no FIFO gets a reader it did not ask for.
bool names_a_stream_or_directory(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || S_ISDIR(status.st_mode);
}

}  // namespace

FileHandle open_earlier_feed(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FileHandle file(fdopen(fd, "r"));
  if (!file) close(fd);
  return file;
}

FileHandle open_implied_earlier_feed(const std::string& output_path) {
  if (names_a_stream_or_directory(output_path)) return nullptr;
  FileHandle file = open_earlier_feed(output_path);
  if (file && isatty(fileno(file.get())) == 1) return nullptr;
  return file;
}

}  // namespace veldcast
