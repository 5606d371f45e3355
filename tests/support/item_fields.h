#pragma once

#include "rss/channel.h"

namespace veldcast::testing {

// Expects every field of `actual` to equal that of `expected`, one check per
// field, so that a failure names the field.
void expect_same_fields(const Item& actual, const Item& expected);

}  // namespace veldcast::testing
