/*
 * Compares, byte for byte, what the two escaping functions append to a string with expected
 * output, one function being for element text and one for attribute values. Small helpers run each
 * function from an empty string, while the look-back cases fill the string first, because text
 * escaping depends on what already stands there. Two of the tests loop over tables and put the
 * case's name in the failure message. The last one slides a CDATA end over the 65536-byte mark.
 */
#include "xml/xml_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace veldcast::xml {
namespace {

// Expected once for each control character XML cannot carry and once for each byte of malformed
// UTF-8, so E2 82 before '<' gives two. U+FFFE is well-formed UTF-8 but not an XML character, so
// its three bytes give just one.
const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

std::string as_text(const std::string& raw) {
  std::string output;
  append_escaped_text(output, raw);
  return output;
}

std::string as_attribute_value(const std::string& raw) {
  std::string output;
  append_escaped_attribute_value(output, raw);
  return output;
}

// Each case also stands behind 0 to 33 plain bytes, so that every character of
// it is met at each place of the sixteen-byte scan, and in the scalar tail.
TEST(XmlEscape, EscapesTextAndAttributeValues) {
  // The same raw input has two expected forms. They differ for quotes, line feeds, carriage
  // returns and a '>' that does not end "]]>", which text keeps and attribute values escape.
  struct Case {
    const char* what;
    std::string raw;
    std::string text;
    std::string attribute;
  };
  // The control characters are built with an explicit length of 7, since converting the bare
  // literal would stop at its leading NUL and give an empty string. In "]]]>>" the first '>'
  // follows two brackets and is escaped; the second follows a '>' and so stays plain in text.
  const Case cases[] = {
      {"nothing", "", "", ""},
      {"markup characters", R"(a & b < c > d "e" 'f')", R"(a &amp; b &lt; c > d "e" 'f')",
       "a &amp; b &lt; c &gt; d &quot;e&quot; &apos;f&apos;"},
      {"entities are escaped again", "&amp;&#x41;", "&amp;amp;&amp;#x41;", "&amp;amp;&amp;#x41;"},
      {"a CDATA end", "a]]>b]>c]] >", "a]]&gt;b]>c]] >", "a]]&gt;b]&gt;c]] &gt;"},
      {"a CDATA end after more brackets", "]]]>>", "]]]&gt;>", "]]]&gt;&gt;"},
      {"a CDATA end broken by an entity", "]]&>", "]]&amp;>", "]]&amp;&gt;"},
      {"tab, line feed and carriage return", "\t\n\r", "\t\n\r", "\t&#xA;&#xD;"},
      {"other control characters", std::string("\0\x01\x08\x0B\x0C\x0E\x1F", 7),
       kReplacement + kReplacement + kReplacement + kReplacement + kReplacement + kReplacement + kReplacement,
       kReplacement + kReplacement + kReplacement + kReplacement + kReplacement + kReplacement + kReplacement},
      {"delete is a character", "\x7F", "\x7F", "\x7F"},
      {"characters of two, three and four bytes",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5 \xEF\xBF\xBD \xF4\x8F\xBF\xBF",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5 \xEF\xBF\xBD \xF4\x8F\xBF\xBF",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5 \xEF\xBF\xBD \xF4\x8F\xBF\xBF"},
      {"a run of multi-byte characters longer than sixteen bytes",
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9&",
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9&amp;",
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9&amp;"},
      {"special bytes seventeen apart", "<xxxxxxxxxxxxxxxx<xxxxxxxxxxxxxxxx\x01",
       "&lt;xxxxxxxxxxxxxxxx&lt;xxxxxxxxxxxxxxxx" + kReplacement,
       "&lt;xxxxxxxxxxxxxxxx&lt;xxxxxxxxxxxxxxxx" + kReplacement},
      {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", kReplacement + kReplacement, kReplacement + kReplacement},
      {"a cut-off character before ASCII", "\xE2\x82<", kReplacement + kReplacement + "&lt;",
       kReplacement + kReplacement + "&lt;"},
      {"a cut-off character at the end", "x\xF0\x9F\x8E", "x" + kReplacement + kReplacement + kReplacement,
       "x" + kReplacement + kReplacement + kReplacement},
      {"Latin-1 and a stray continuation byte", "caf\xE9\x80", "caf" + kReplacement + kReplacement,
       "caf" + kReplacement + kReplacement},
      {"overlong and surrogate forms", "\xC0\xAF\xED\xA0\x80", kReplacement + kReplacement + kReplacement +
       kReplacement + kReplacement, kReplacement + kReplacement + kReplacement + kReplacement + kReplacement},
  };
  for (const Case& c : cases) {
    // Shifts 0 to 33 put the first byte of a case at each offset modulo sixteen at least twice,
    // once with a full block of plain bytes before it.
    for (std::size_t shift = 0; shift <= 33; ++shift) {
      const std::string plain(shift, 'x');
      EXPECT_EQ(as_text(plain + c.raw), plain + c.text) << c.what << ", after " << shift;
      EXPECT_EQ(as_attribute_value(plain + c.raw), plain + c.attribute) << c.what << ", after " << shift;
    }
  }
}

// Text escaping looks back into what the output already holds: a '>' after a
// "]]" written by an earlier call is escaped, and escaping never reads before
// the start of the output.
TEST(XmlEscape, LooksBackIntoTheOutputForACdataEnd) {
  // The appended field holds just what the call adds, so the comparison also proves that the
  // earlier content is left untouched.
  struct Case {
    const char* what;
    std::string before;
    std::string raw;
    std::string appended;
  };
  // With "]" before and "]>" as input, the pair of brackets is complete only when both strings are
  // joined. "&#93;]" ends in a single literal bracket, so the '>' after it stays.
  const Case cases[] = {
      {"both brackets before", "]]", ">", "&gt;"},
      {"one bracket before", "]", "]>", "]&gt;"},
      {"three brackets before", "]]]", ">>", "&gt;>"},
      {"one bracket is not enough", "]", ">", ">"},
      {"brackets before, other text first", "]]", "x>", "x>"},
      {"an empty output", "", ">", ">"},
      {"an escaped bracket is no bracket", "&#93;]", ">", ">"},
      {"brackets before a long text", std::string(40, 'x') + "]]", ">" + std::string(40, 'y') + "]>",
       "&gt;" + std::string(40, 'y') + "]>"},
  };
  for (const Case& c : cases) {
    std::string output = c.before;
    append_escaped_text(output, c.raw);
    EXPECT_EQ(output, c.before + c.appended) << c.what;
    // Attribute values escape every '>', whatever stands before.
    output = c.before;
    append_escaped_attribute_value(output, ">");
    EXPECT_EQ(output, c.before + "&gt;") << c.what;
  }
}

// A long text is escaped a part at a time; a "]]>" whose brackets stand on
// either side of a cut is escaped as anywhere else.
TEST(XmlEscape, FindsACdataEndAcrossTheCutsOfALongText) {
  // At a lead of 65534 the brackets are bytes 65534 and 65535 and the '>' is byte 65536; at 65535
  // the mark falls between the brackets. The outer leads put the whole "]]>" before or after the
  // mark.
  for (std::size_t lead = 65536 - 4; lead <= 65536 + 1; ++lead) {
    const std::string plain(lead, 'x');
    // Comparing inside EXPECT_TRUE keeps two strings of 64 KiB out of a failure message, which
    // then shows the lead.
    EXPECT_TRUE(as_text(plain + "]]>") == plain + "]]&gt;") << lead;
  }
}

}  // namespace
}  // namespace veldcast::xml
