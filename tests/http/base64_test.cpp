#include "http/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace veldcast::http {
namespace {

TEST(Base64, EncodesTheTestVectorsOfRfc4648) {
  struct Case {
    std::string bytes;
    std::string encoded;
  };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      // Bytes above 0x7F, and the last two digits of the alphabet.
      {"\xFB\xFF", "+/8="},
      {"\xFF\xFF\xFF", "////"},
      {std::string("\0\0\0\0", 4), "AAAAAA=="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base64(c.bytes), c.encoded) << c.bytes;
  }
}

}  // namespace
}  // namespace veldcast::http
