/*
 * Puts given content into an anonymous file for a test; a failed creation or short write counts as
 * a non-fatal test failure.
 */
#include "support/temporary_file.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace veldcast::testing {

FileHandle file_holding(std::string_view content) {
  FileHandle file(std::tmpfile());
  EXPECT_NE(file, nullptr);
  if (!file) return file;
  EXPECT_EQ(std::fwrite(content.data(), 1, content.size(), file.get()), content.size());
  std::rewind(file.get());
  return file;
}

}  // namespace veldcast::testing
