/*
 * Converts between UTF-8 bytes and code points. Decoding feeds a small state machine byte by byte;
 * a byte that breaks a sequence is offered twice, first to close the bad sequence and then to
 * start afresh. Encoding hands each code point to append_utf8.
 */
#include "url/code_points.h"

#include "base/utf8.h"

namespace veldcast::url {
namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// The state of the Encoding Standard's UTF-8 decoder between two bytes.
struct Utf8Decoder {
  char32_t code_point = 0;
  int bytes_needed = 0;
  int bytes_seen = 0;
  unsigned char lower_boundary = 0x80;
  unsigned char upper_boundary = 0xBF;

  void reset() { *this = Utf8Decoder{}; }

  // Feeds one byte; returns false when the byte must be fed again after an
  // ill-formed sequence was reported.
  bool feed(unsigned char byte, std::u32string& out) {
    if (bytes_needed == 0) {
      start(byte, out);
      return true;
    }
    // For E2 28, the 28 lies outside 80..BF, so U+FFFD is written and 28 is fed again and becomes
    // "(". The reset ensures that the second feed is accepted, so the caller's loop cannot stall.
    if (byte < lower_boundary || byte > upper_boundary) {
      reset();
      out += kReplacementCharacter;
      return false;
    }
    // Only the first continuation byte can have a narrowed range.
    lower_boundary = 0x80;
    upper_boundary = 0xBF;
    code_point = (code_point << 6) | (byte & 0x3Fu);
    if (++bytes_seen == bytes_needed) {
      out += code_point;
      reset();
    }
    return true;
  }

  void start(unsigned char byte, std::u32string& out) {
    if (byte <= 0x7F) {
      out += static_cast<char32_t>(byte);
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      bytes_needed = 1;
      code_point = byte & 0x1Fu;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      // The narrowed ranges shut out overlong forms (after E0 and F0), surrogates (after ED) and
      // values above U+10FFFF (after F4).
      if (byte == 0xE0) lower_boundary = 0xA0;
      if (byte == 0xED) upper_boundary = 0x9F;
      bytes_needed = 2;
      code_point = byte & 0x0Fu;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      if (byte == 0xF0) lower_boundary = 0x90;
      if (byte == 0xF4) upper_boundary = 0x8F;
      bytes_needed = 3;
      code_point = byte & 0x07u;
    } else {
      out += kReplacementCharacter;
    }
  }
};

}  // namespace

std::u32string utf8_decode(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  Utf8Decoder decoder;
  for (std::size_t i = 0; i < bytes.size();) {
    if (decoder.feed(static_cast<unsigned char>(bytes[i]), out)) ++i;
  }
  // Input that ends inside a sequence, such as E2 82, still yields one U+FFFD.
  if (decoder.bytes_needed != 0) out += kReplacementCharacter;
  return out;
}

std::string utf8_encode(char32_t code_point) {
  std::string out;
  append_utf8(out, code_point);
  return out;
}

std::string utf8_encode(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

}  // namespace veldcast::url
