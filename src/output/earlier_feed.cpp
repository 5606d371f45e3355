#include "output/earlier_feed.h"

#include <fcntl.h>
#include <unistd.h>

namespace veldcast {

FileHandle open_earlier_feed(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FileHandle file(fdopen(fd, "r"));
  if (!file) close(fd);
  return file;
}

}  // namespace veldcast
