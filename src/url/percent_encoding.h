#pragma once

#include <string>
#include <string_view>

namespace veldcast::url {

// The sets of code points that the URL parser percent-encodes in each part of
// a URL. Every set holds the C0 controls and everything above U+007E (so all
// non-ASCII text is encoded as its UTF-8 bytes); the others add:
enum class EncodeSet {
  kC0Control,     // nothing more
  kFragment,      // space " < > `
  kQuery,         // space " # < >     (the query of a URL whose scheme is not special)
  kSpecialQuery,  // space " # < > '   (the query of an http, https or other special URL)
  kPath,          // space " # < > ? ^ ` { }
  kUserinfo,      // the path's and / : ; = @ [ \ ] |
};

// Whether the byte `byte` is written as %XX in a part that uses `set`.
bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends the code point `code_point` to `out` as UTF-8, every byte in `set`
// written as "%" and two upper-case hex digits.
void append_percent_encoded(std::string& out, char32_t code_point, EncodeSet set);

// Replaces every "%" followed by two hex digits with the byte they stand for;
// any other "%" stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace veldcast::url
