#pragma once

#include <string>
#include <string_view>

namespace veldcast::xml {

// Escaping of the text and attribute values that an XML writer appends to its
// output, so that the output always parses and reads back as what was given.
//
// Both forms replace what XML cannot carry at all, not even as a character
// reference, by U+FFFD: control characters other than tab, line feed and
// carriage return, U+FFFE, U+FFFF, and every byte that does not belong to a
// well-formed UTF-8 character (one U+FFFD for each such byte). Every other
// character, multi-byte ones included, is copied as it is.
//
// Look-back: a text may never hold "]]>", and its "]]" may stand in text that
// was appended before (by an earlier call). So text escaping decides on each
// '>' by the two bytes that stand before it in `output` once what comes before
// it is written: after "]]" the '>' becomes "&gt;", elsewhere it stays. Text
// appended in several calls one after the other gets the same bytes as in one,
// unless a call ends inside a UTF-8 character: each call's bytes are checked as
// UTF-8 on their own, so the parts of a split character become U+FFFD.

// Appends `raw` as text content: `&` and `<` as entities, the `>` of a "]]>"
// (looked for back into `output`) as "&gt;"; tab, line feed and carriage
// return as they are.
void append_escaped_text(std::string& output, std::string_view raw);

// Appends `raw` as an attribute value inside double quotes: `& < > " '` as
// entities, line feed and carriage return as "&#xA;" and "&#xD;" (so that a
// reader's normalisation keeps them), tab as it is.
void append_escaped_attribute_value(std::string& output, std::string_view raw);

}  // namespace veldcast::xml
