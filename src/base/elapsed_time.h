#pragma once

#include <chrono>
#include <string>

namespace veldcast {

// Whole milliseconds as seconds in the shortest decimal form, without exponent
// or trailing zeros: 2000ms -> "2", 2500ms -> "2.5", 1234ms -> "1.234", 7ms -> "0.007".
std::string seconds_text(std::chrono::milliseconds elapsed);

}  // namespace veldcast
