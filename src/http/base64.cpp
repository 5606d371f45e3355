/*
 * Encodes bytes three at a time as four base64 digits, filling a short last group with zero bits.
 */
#include "http/base64.h"

#include <algorithm>
#include <cstdint>

namespace veldcast::http {
namespace {

constexpr char kBase64Digits[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string base64(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = 0;
    const std::size_t taken = std::min<std::size_t>(3, bytes.size() - i);
    for (std::size_t j = 0; j < 3; ++j) {
      const auto byte = j < taken ? static_cast<unsigned char>(bytes[i + j]) : 0u;
      group = (group << 8) | byte;
    }
    for (std::size_t j = 0; j < 4; ++j) {
      // taken input bytes yield taken + 1 digits: for "fo" taken is 2, giving three digits and one
      // "=".
      out += j <= taken ? kBase64Digits[(group >> (18 - 6 * j)) & 0x3Fu] : '=';
    }
  }
  return out;
}

}  // namespace veldcast::http
