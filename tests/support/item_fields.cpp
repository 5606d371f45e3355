/*
 * Compares two items with non-fatal checks, so one call reports all the differing fields, not just
 * the first.
 */
#include "support/item_fields.h"

#include <gtest/gtest.h>

namespace veldcast::testing {

void expect_same_fields(const Item& actual, const Item& expected) {
  EXPECT_EQ(actual.guid, expected.guid);
  EXPECT_EQ(actual.title, expected.title);
  EXPECT_EQ(actual.pub_date, expected.pub_date);
  EXPECT_EQ(actual.link, expected.link);
  EXPECT_EQ(actual.image_url, expected.image_url);
  // Compared by part, so a wrong length shows apart from a wrong address.
  EXPECT_EQ(actual.enclosure.url, expected.enclosure.url);
  EXPECT_EQ(actual.enclosure.length, expected.enclosure.length);
  EXPECT_EQ(actual.description, expected.description);
}

}  // namespace veldcast::testing
