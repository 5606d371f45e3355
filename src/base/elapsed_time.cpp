#include "base/elapsed_time.h"

#include <charconv>

namespace veldcast {

std::string seconds_text(std::chrono::milliseconds elapsed) {
  const double seconds = static_cast<double>(elapsed.count()) / 1000.0;
  char text[64];
  // Fixed notation with the fewest digits that read back as the same value.
  const auto [end, error] = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed);
  return error == std::errc() ? std::string(text, end) : std::string();
}

}  // namespace veldcast
