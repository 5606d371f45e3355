#pragma once

#include <cstdio>
#include <memory>

namespace veldcast {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// An open stdio file that closes itself. Passing it by value hands over ownership.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace veldcast
