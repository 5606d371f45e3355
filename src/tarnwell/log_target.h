#pragma once

#include <string_view>

namespace veldcast::tarnwell {

// The log target of everything about the show: the earlier feed's scan, the
// resume number and the walk through the archive.
inline constexpr std::string_view kLogTarget = "veldcast::tarnwell";

}  // namespace veldcast::tarnwell
