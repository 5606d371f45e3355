/*
 * Drives the XML writer event by event and compares the string it appends to with the exact
 * document expected. Most tests hand a callable to a helper that sets up a fresh writer over an
 * empty string and returns what was written. Events that must succeed go through a checking
 * function; where a refusal is expected, the result is kept or dropped instead. The tests cover
 * layout, the one-call forms, escaping, malformed UTF-8, long values and events refused outside
 * the root.
 */
#include "xml/xml_writer.h"

#include <gtest/gtest.h>

#include <functional>

namespace veldcast::xml {
namespace {

// Every event of these drives must succeed; a refused one fails the test.
void ok(const std::expected<void, Error>& result) {
  // A failed ASSERT_TRUE returns from this function alone. The drive goes on with its next event,
  // and the comparison of the output still runs.
  ASSERT_TRUE(result.has_value()) << result.error().debug();
}

// The output is taken while the writer still exists and without any finishing call, so it must be
// complete as soon as the last end_element returns.
std::string written(const std::function<void(XmlWriter&)>& drive) {
  std::string output;
  XmlWriter xml(output);
  drive(xml);
  return output;
}

TEST(XmlWriter, LaysOutElements) {
  struct Case {
    const char* what;
    std::function<void(XmlWriter&)> drive;
    std::string expected;
  };
  // How a start tag closes depends on the next event: an end gives " />", while a text, even an
  // empty one, gives ">" and a separate end tag. start_element takes attributes first and
  // namespaces second, but the tag carries them the other way round, and an empty prefix gives a
  // plain xmlns. In the nested case "e" has two open ancestors and so gets four spaces. No line
  // break follows the root's end tag.
  const Case cases[] = {
      {"element without content is self-closing",
       [](XmlWriter& xml) {
         ok(xml.start_element("a"));
         ok(xml.end_element());
       },
       "<a />"},
      {"namespace declarations before attributes, each in order",
       [](XmlWriter& xml) {
         ok(xml.start_element("rss", {{"version", "2.0"}, {"x", "1"}}, {{"p", "urn:p"}, {"", "urn:d"}}));
         ok(xml.end_element());
       },
       R"(<rss xmlns:p="urn:p" xmlns="urn:d" version="2.0" x="1" />)"},
      {"root with text stays on one line",
       [](XmlWriter& xml) {
         ok(xml.start_element("a"));
         ok(xml.text("t"));
         ok(xml.end_element());
       },
       "<a>t</a>"},
      {"empty text is not self-closing",
       [](XmlWriter& xml) {
         ok(xml.start_element("a"));
         ok(xml.text(""));
         ok(xml.end_element());
       },
       "<a></a>"},
      {"texts of one element run together",
       [](XmlWriter& xml) {
         ok(xml.start_element("a"));
         ok(xml.text("x"));
         ok(xml.text("y"));
         ok(xml.end_element());
       },
       "<a>xy</a>"},
      {"nesting indents two spaces per depth; container end tags on their own line",
       [](XmlWriter& xml) {
         ok(xml.start_element("a"));
         ok(xml.start_element("itunes:b"));
         ok(xml.text("t"));
         ok(xml.end_element());
         ok(xml.start_element("c", {{"k", "v"}}));
         ok(xml.end_element());
         ok(xml.start_element("d"));
         ok(xml.start_element("e"));
         ok(xml.text(""));
         ok(xml.end_element());
         ok(xml.end_element());
         ok(xml.end_element());
       },
       "<a>\n"
       "  <itunes:b>t</itunes:b>\n"
       "  <c k=\"v\" />\n"
       "  <d>\n"
       "    <e></e>\n"
       "  </d>\n"
       "</a>"},
      {"line feeds in text are written as they are, not indented",
       [](XmlWriter& xml) {
         ok(xml.start_element("a"));
         ok(xml.start_element("b"));
         ok(xml.text("one\ntwo\n"));
         ok(xml.end_element());
         ok(xml.end_element());
       },
       "<a>\n  <b>one\ntwo\n</b>\n</a>"},
  };
  for (const Case& c : cases) EXPECT_EQ(written(c.drive), c.expected) << c.what;
}

// The one-call forms write what their sequence of events writes, wherever
// they stand: as the root, below a container, after text of the parent, and
// with texts and attribute values that need escaping.
TEST(XmlWriter, OneCallElementsEqualTheirEvents) {
  struct Case {
    const char* what;
    std::function<void(XmlWriter&)> before;
  };
  // Each entry leaves the writer in another state: nothing written, a start tag without content, a
  // finished child, or text directly before the next tag. The element that follows has to settle
  // that state in the same way through either form.
  const Case cases[] = {
      {"as the root", [](XmlWriter&) {}},
      {"below a container", [](XmlWriter& xml) { ok(xml.start_element("a", {{"k", "v"}})); }},
      {"after a sibling",
       [](XmlWriter& xml) {
         ok(xml.start_element("a"));
         ok(xml.empty_element("b"));
       }},
      {"after text of the parent",
       [](XmlWriter& xml) {
         ok(xml.start_element("a"));
         ok(xml.text("x]]"));
       }},
  };
  // The empty text checks that "<itunes:t></itunes:t>" is not turned into a self-closing tag. The
  // others bring markup characters, a CDATA end and a line feed, then a two-byte character, a
  // control character and a byte that is not UTF-8.
  const std::string texts[] = {"", "a & b < c > d ]]> \"e\" 'f'\n", "caf\xC3\xA9 \x01 \xFF"};
  for (const Case& c : cases) {
    for (const std::string& text : texts) {
      const auto finish = [](XmlWriter& xml) {
        // Closes whatever the preparation left open, without knowing the depth. The loop relies on
        // end_element being refused once nothing is open; in the root case that happens at the
        // first call.
        while (xml.end_element().has_value()) {
        }
      };
      // Both sides come from the writer, so this shows that the two forms agree, not that the
      // output is right. The exact layout is fixed by the other tests.
      EXPECT_EQ(written([&](XmlWriter& xml) {
                  c.before(xml);
                  ok(xml.text_element("itunes:t", text));
                  finish(xml);
                }),
                written([&](XmlWriter& xml) {
                  c.before(xml);
                  ok(xml.start_element("itunes:t"));
                  ok(xml.text(text));
                  ok(xml.end_element());
                  finish(xml);
                }))
          << c.what << " " << text;
      // As the root, the second element is refused either way.
      EXPECT_EQ(written([&](XmlWriter& xml) {
                  c.before(xml);
                  // Writes the same text into one element per name, in order. Below a parent both
                  // succeed; without one, the first must still be written although the call as a
                  // whole is refused, so the result cannot go through ok.
                  static_cast<void>(xml.text_elements({"d", "itunes:s"}, text));
                  finish(xml);
                }),
                written([&](XmlWriter& xml) {
                  c.before(xml);
                  ok(xml.text_element("d", text));
                  static_cast<void>(xml.text_element("itunes:s", text));
                  finish(xml);
                }))
          << c.what << " " << text;
      EXPECT_EQ(written([&](XmlWriter& xml) {
                  c.before(xml);
                  // Here the text is an attribute value, so the comparison also covers the quotes
                  // and the line feed that attribute values escape.
                  ok(xml.empty_element("e", {{"u", text}, {"v", "1"}}));
                  finish(xml);
                }),
                written([&](XmlWriter& xml) {
                  c.before(xml);
                  ok(xml.start_element("e", {{"u", text}, {"v", "1"}}));
                  ok(xml.end_element());
                  finish(xml);
                }))
          << c.what << " " << text;
    }
  }
}

TEST(XmlWriter, AppendsToWhatTheBufferHolds) {
  // Existing content must neither count as a root nor bring a line break or indent: the first tag
  // follows the colon directly.
  std::string output = "before:";
  XmlWriter xml(output);
  ok(xml.start_element("a"));
  ok(xml.end_element());
  EXPECT_EQ(output, "before:<a />");
}

TEST(XmlWriter, EscapesTextAndAttributeValues) {
  struct Case {
    std::string raw;
    std::string as_text;
    std::string as_attribute;
  };
  // The length 7 counts "nul", the NUL byte, "vt" and the 0x0B byte, and keeps the string from
  // ending at the NUL. In "a]]>b]>" the first '>' ends a "]]>" and is escaped in text, while the
  // second follows one bracket and stays.
  const Case cases[] = {
      {R"(a & b < c > d "e" 'f')", R"(a &amp; b &lt; c > d "e" 'f')",
       "a &amp; b &lt; c &gt; d &quot;e&quot; &apos;f&apos;"},
      {"line\nfeed\r\ttab", "line\nfeed\r\ttab", "line&#xA;feed&#xD;\ttab"},
      {"&amp;", "&amp;amp;", "&amp;amp;"},
      {"caf\xC3\xA9 \xF0\x9F\x8E\xB5 \x7F", "caf\xC3\xA9 \xF0\x9F\x8E\xB5 \x7F", "caf\xC3\xA9 \xF0\x9F\x8E\xB5 \x7F"},
      // "]]>" may not appear in content.
      {"a]]>b]>", "a]]&gt;b]>", "a]]&gt;b]&gt;"},
      // What XML 1.0 cannot carry, even as a character reference, becomes U+FFFD.
      {std::string("nul\0vt\x0B", 7), "nul\xEF\xBF\xBDvt\xEF\xBF\xBD", "nul\xEF\xBF\xBDvt\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written([&](XmlWriter& xml) {
                ok(xml.start_element("a"));
                ok(xml.text(c.raw));
                ok(xml.end_element());
              }),
              "<a>" + c.as_text + "</a>")
        << c.raw;
    EXPECT_EQ(written([&](XmlWriter& xml) {
                // The raw string is passed both as an attribute value and as a namespace URI, and
                // one expected form serves for both, since they are escaped alike.
                ok(xml.start_element("a", {{"v", c.raw}}, {{"p", c.raw}}));
                ok(xml.end_element());
              }),
              "<a xmlns:p=\"" + c.as_attribute + "\" v=\"" + c.as_attribute + "\" />")
        << c.raw;
  }
}

TEST(XmlWriter, EscapesCdataEndSplitAcrossTexts) {
  // The second text is a lone ">", which would need no escaping by itself. It is escaped because
  // the previous call left "]]" at the end of the output.
  EXPECT_EQ(written([](XmlWriter& xml) {
              ok(xml.start_element("a"));
              ok(xml.text("x]]"));
              ok(xml.text(">"));
              ok(xml.end_element());
            }),
            "<a>x]]&gt;</a>");
}

TEST(XmlWriter, ReplacesBytesThatAreNotUtf8) {
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    const char* what;
    std::string raw;
    std::string expected;
  };
  // Each byte that belongs to no well-formed character is replaced singly, and reading resumes at
  // the next byte: E2 82 before "z" gives two replacements and keeps the "z". F4 8F BF BF is
  // U+10FFFF and passes, while F4 90 80 80 lies one above it and gives four. U+FFFE and U+FFFF are
  // well-formed and give one each.
  const Case cases[] = {
      {"truncated at the end", "x\xC3", "x" + replacement},
      {"truncated before ASCII", "\xE2\x82z", replacement + replacement + "z"},
      {"stray continuation byte", "\x80", replacement},
      {"overlong slash", "\xC0\xAF", replacement + replacement},
      {"overlong three-byte form", "\xE0\x80\xAF", replacement + replacement + replacement},
      {"surrogate", "\xED\xA0\x80", replacement + replacement + replacement},
      {"above U+10FFFF", "\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},
      {"Latin-1", "caf\xE9", "caf" + replacement},
      {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", replacement + replacement},
      {"largest code points of each length kept", "\xDF\xBF\xEF\xBF\xBD\xF4\x8F\xBF\xBF",
       "\xDF\xBF\xEF\xBF\xBD\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written([&](XmlWriter& xml) {
                ok(xml.start_element("a"));
                ok(xml.text(c.raw));
                ok(xml.end_element());
              }),
              "<a>" + c.expected + "</a>")
        << c.what;
  }
}

// Long texts are escaped a part at a time; whatever stands where a part ends
// comes out as it would anywhere else: characters of two to four bytes, the
// "]]>" of a CDATA end, a cut-off character.
TEST(XmlWriter, LongTextsComeOutWhole) {
  // Characters of two, three and four bytes, nine bytes together.
  const std::string characters = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5";
  for (std::size_t shift = 0; shift < 24; ++shift) {
    // The lead runs from 65524 to 65547 bytes. At shift 1 it is 65525, the nine bytes of
    // characters end at 65534, and the brackets fill 65534 and 65535, so the '>' is byte 65536.
    // Larger shifts move that mark back through the characters and then into the lead.
    const std::string lead(65536 - 12 + shift, 'x');
    const std::string raw = lead + characters + "]]>" + characters + "\xE2\x82z" + characters;
    // One expected string serves both forms below, because the only special character in it is the
    // '>' of "]]>", which text and attribute values both escape. The cut-off E2 82 becomes two
    // replacements.
    const std::string expected =
        lead + characters + "]]&gt;" + characters + "\xEF\xBF\xBD\xEF\xBF\xBDz" + characters;
    EXPECT_TRUE(written([&](XmlWriter& xml) { ok(xml.text_element("a", raw)); }) == "<a>" + expected + "</a>")
        << shift;
    EXPECT_TRUE(written([&](XmlWriter& xml) { ok(xml.empty_element("a", {{"v", raw}})); }) ==
                "<a v=\"" + expected + "\" />")
        << shift;
  }
}

TEST(XmlWriter, RefusesEventsOutsideTheRootAndWritesNothingForThem) {
  // The before drive brings the writer into a state and must succeed; the refused one returns its
  // result for inspection. written_before is the whole output expected after the refusal, not just
  // its start.
  struct Case {
    const char* what;
    std::function<void(XmlWriter&)> before;
    std::function<std::expected<void, Error>(XmlWriter&)> refused;
    std::string written_before;
    std::string message;
  };
  // No element is open here, just as at the beginning, but the root has been used up. Ending and
  // writing text fail alike in both states, while starting an element fails only in this one.
  const auto closed_root = [](XmlWriter& xml) {
    ok(xml.start_element("a"));
    ok(xml.end_element());
  };
  // An empty text after the root is refused too, although it would add no bytes. The one-call
  // forms give the same message as start_element, with the name of the element that was refused.
  const Case cases[] = {
      {"end with nothing open", [](XmlWriter&) {}, [](XmlWriter& xml) { return xml.end_element(); }, "",
       "cannot end an element: no element is open"},
      {"end after the root has ended", closed_root, [](XmlWriter& xml) { return xml.end_element(); }, "<a />",
       "cannot end an element: no element is open"},
      {"text before the root", [](XmlWriter&) {}, [](XmlWriter& xml) { return xml.text("x"); }, "",
       "cannot write text: no element is open"},
      {"text after the root", closed_root, [](XmlWriter& xml) { return xml.text(""); }, "<a />",
       "cannot write text: no element is open"},
      {"second root", closed_root, [](XmlWriter& xml) { return xml.start_element("b", {{"k", "v"}}); },
       "<a />", "cannot start element <b>: the document already has a root element"},
      {"second root with text", closed_root, [](XmlWriter& xml) { return xml.text_element("b", "t"); },
       "<a />", "cannot start element <b>: the document already has a root element"},
      {"second root without content", closed_root,
       [](XmlWriter& xml) { return xml.empty_element("b", {{"k", "v"}}); }, "<a />",
       "cannot start element <b>: the document already has a root element"},
  };
  for (const Case& c : cases) {
    std::string output;
    XmlWriter xml(output);
    c.before(xml);
    const std::expected<void, Error> result = c.refused(xml);
    // Ends the test at once when the event is accepted, since error() may be read only from a
    // result that holds no value.
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_EQ(result.error().kind(), Error::Kind::kXml) << c.what;
    EXPECT_EQ(result.error().display(), c.message) << c.what;
    EXPECT_EQ(result.error().debug(), "Xml(\"" + c.message + "\")") << c.what;
    // A tag begun before the check, or a line break written ahead of it, would show up here.
    EXPECT_EQ(output, c.written_before) << c.what;
  }
}

TEST(XmlWriter, RefusedEventLeavesTheWriterUsable) {
  std::string output;
  XmlWriter xml(output);
  // A refused end must not lower the depth or mark the root as used, or the start that follows
  // would be refused or laid out wrongly.
  ASSERT_FALSE(xml.end_element().has_value());
  ok(xml.start_element("a"));
  ok(xml.end_element());
  EXPECT_EQ(output, "<a />");
}

}  // namespace
}  // namespace veldcast::xml
