/*
 * Writes bytes as %XX and reads them back. Encoding turns a code point into UTF-8 and decides byte
 * by byte through in_encode_set, so U+00FC becomes "%C3%BC". No set holds "%" itself, so escapes
 * already present in the text pass through unchanged.
 */
#include "url/percent_encoding.h"

#include "url/code_points.h"

namespace veldcast::url {
namespace {

constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

bool is_one_of(unsigned char byte, std::string_view members) {
  return members.find(static_cast<char>(byte)) != std::string_view::npos;
}

// The -1 for anything but a hex digit is what percent_decode tests before it combines two digits.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_byte(std::string& out, unsigned char byte, EncodeSet set) {
  if (!in_encode_set(byte, set)) {
    out += static_cast<char>(byte);
    return;
  }
  out += '%';
  out += kUpperHexDigits[byte >> 4];
  out += kUpperHexDigits[byte & 0x0F];
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
  // Settles control and non-ASCII bytes for every set, so the strings below list printable ASCII
  // only.
  if (byte < 0x20 || byte > 0x7E) return true;
  switch (set) {
    case EncodeSet::kC0Control:
      return false;
    case EncodeSet::kFragment:
      return is_one_of(byte, " \"<>`");
    case EncodeSet::kQuery:
      return is_one_of(byte, " \"#<>");
    case EncodeSet::kSpecialQuery:
      return is_one_of(byte, " \"#<>'");
    case EncodeSet::kPath:
      return is_one_of(byte, " \"#<>?^`{}");
    case EncodeSet::kUserinfo:
      return is_one_of(byte, " \"#<>?^`{}/:;=@[\\]|");
  }
  return true;
}

void append_percent_encoded(std::string& out, char32_t code_point, EncodeSet set) {
  const std::string bytes = utf8_encode(code_point);
  for (char byte : bytes) append_byte(out, static_cast<unsigned char>(byte), set);
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so "a%4" stays as it is. Decoding is a single pass:
    // "%2541" gives "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace veldcast::url
