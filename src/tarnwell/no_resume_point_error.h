#pragma once

#include <string_view>

#include "base/error.h"

namespace veldcast::tarnwell {

// The error that ends a run whose earlier feed holds items but whose last
// item's link names no episode to resume after. It names the link found and
// the form expected, and says how to mend the feed:
//   NoResumePointError { link: "...", expected: "ARCHIVE/archives/show/NUMBER/", details: "..." }
Error no_resume_point_error(std::string_view link);

}  // namespace veldcast::tarnwell
