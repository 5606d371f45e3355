#pragma once

#include <string_view>

namespace veldcast {

// The program's identity, as the help screen, the version line and the HTTP
// client's User-Agent show it.
inline constexpr std::string_view kProgramName = "veldcast";
inline constexpr std::string_view kProgramVersion = "0.1.1";

}  // namespace veldcast
