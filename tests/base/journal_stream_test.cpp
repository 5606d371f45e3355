#include "base/journal_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace veldcast {
namespace {

// The service manager writes both numbers in decimal, joined by a colon;
// anything else names no file.
TEST(JournalStream, NamesTheFileOfExactlyThatDeviceAndInode) {
  const dev_t device = 64769;
  const ino_t inode = 18446744073709551615u;  // the largest inode number there is
  const std::pair<std::string, bool> values[] = {
      {"64769:18446744073709551615", true},
      {"064769:018446744073709551615", true},
      {"64769:18446744073709551614", false},
      {"64770:18446744073709551615", false},
      {"18446744073709551615:64769", false},
      {"64769:18446744073709551616", false},
      {"64769:18446744073709551615:", false},
      {"64769:18446744073709551615 ", false},
      {" 64769:18446744073709551615", false},
      {"+64769:18446744073709551615", false},
      {"64769:+18446744073709551615", false},
      {"64769:-1", false},
      {"64769", false},
      {"64769:", false},
      {":18446744073709551615", false},
      {":", false},
      {"", false},
      {"x:y", false},
  };
  for (const auto& [value, names] : values) {
    EXPECT_EQ(journal_stream_names(value, device, inode), names) << "[" << value << "]";
  }
}

}  // namespace
}  // namespace veldcast
