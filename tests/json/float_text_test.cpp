#include "json/float_text.h"

#include <gtest/gtest.h>

namespace veldcast::json {
namespace {

TEST(ShortestFloatText, WritesTheShortestDigitsWithAPointOrExponent) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1.5, "1.5"},
      {1.0, "1.0"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {123456.0, "123456.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {0.1, "0.1"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {-2.5e300, "-2.5e300"},
      {18446744073709551616.0, "1.8446744073709552e19"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortest_float_text(c.value), c.text) << c.value;
}

TEST(ShortestScientificText, WritesOneDigitBeforeThePointAndAPlainExponent) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1e0"},
      {1.5, "1.5e0"},
      {12.5, "1.25e1"},
      {-123.0, "-1.23e2"},
      {1e-7, "1e-7"},
      {-1.5e300, "-1.5e300"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortest_scientific_text(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace veldcast::json
