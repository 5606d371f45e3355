/*
 * Checks that milliseconds are written as seconds without trailing zeros or a bare decimal point,
 * so 10 gives "0.01" and 2000 gives "2".
 */
#include "base/elapsed_time.h"

#include <gtest/gtest.h>

namespace veldcast {
namespace {

TEST(SecondsText, ShortestDecimalForm) {
  const std::pair<long, std::string> cases[] = {
      {0, "0"},          {7, "0.007"},      {10, "0.01"},        {1234, "1.234"},
      {2000, "2"},       {2500, "2.5"},     {59999, "59.999"},   {100000000, "100000"},
      {123456789, "123456.789"},
  };
  for (const auto& [milliseconds, text] : cases) {
    EXPECT_EQ(seconds_text(std::chrono::milliseconds(milliseconds)), text) << milliseconds;
  }
}

}  // namespace
}  // namespace veldcast
