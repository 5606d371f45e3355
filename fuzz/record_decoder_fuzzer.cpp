// Any body decodes to a record or to an error, without a crash, a leak or
// undefined behaviour, and an error's line and column lie inside the body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tarnwell/record_decoder.h"

namespace {

// The line and column at the end of a display text "MESSAGE at line L column C".
bool read_position(const std::string& display, std::size_t& line, std::size_t& column) {
  const std::size_t at = display.rfind(" at line ");
  if (at == std::string::npos) return false;
  const std::string position = display.substr(at + 9);
  const std::size_t column_at = position.find(" column ");
  if (column_at == std::string::npos) return false;
  line = std::stoul(position.substr(0, column_at));
  column = std::stoul(position.substr(column_at + 8));
  return true;
}

// Whether byte `column` of line `line` (both as errors count them) lies in `body`.
bool inside(std::string_view body, std::size_t line, std::size_t column) {
  if (line == 0) return false;
  std::size_t line_start = 0;
  for (std::size_t n = 1; n < line; ++n) {
    const std::size_t newline = body.find('\n', line_start);
    if (newline == std::string_view::npos) return false;
    line_start = newline + 1;
  }
  const std::size_t newline = body.find('\n', line_start);
  const std::size_t line_end = newline == std::string_view::npos ? body.size() : newline + 1;
  return column <= line_end - line_start;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto decoded = veldcast::tarnwell::decode_tarnwell_data(body);
  if (decoded) return 0;

  std::size_t line = 0;
  std::size_t column = 0;
  if (!read_position(decoded.error().display(), line, column) || !inside(body, line, column)) {
    __builtin_trap();
  }
  return 0;
}
