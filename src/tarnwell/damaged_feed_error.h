#pragma once

#include <string_view>

#include "base/error.h"

namespace veldcast::tarnwell {

// The error that ends a run whose earlier feed the reader could not take to its
// end. `reader_error` is the reader's "LINE:COLUMN MESSAGE". Its details say
// that the feed was left as it was and how to start a new one:
//   DamagedFeedError { details: "The earlier feed could not be read whole ..." }
Error damaged_feed_error(std::string_view reader_error);

}  // namespace veldcast::tarnwell
