/*
 * Holds the plain XML reader to the behaviour of the expat reader by running both over the same
 * documents and comparing the events recorded in an XmlTranscript. The plain reader may give up
 * with kUnsupported, but what it has handed on by then must be a prefix of expat's events, and a
 * document it reads to the end must give the same events in both. Tables fix the exact events and
 * the place of giving up for small documents at several chunk sizes. Larger tests cover feeds from
 * the test data, buffer boundaries, stopping on request and randomly changed feeds.
 */
#include "xml/plain_event_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string_view>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temporary_file.h"
#include "support/xml_transcript.h"
#include "xml/expat_event_reader.h"

namespace veldcast::xml {
namespace {

using veldcast::testing::read_file;
using veldcast::testing::file_holding;
using veldcast::testing::XmlTranscript;

// The outcome of one plain run: the transcript lines in order, and why the reader ended.
struct Reading {
  std::vector<std::string> events;
  PlainReadEnd::Kind kind;
};

// Chunk sizes that put a boundary at every byte, inside every construct, and the default.
constexpr std::size_t kChunkSizes[] = {1, 2, 3, 7, 16, XmlReadOptions{}.chunk_size};

// The temporary from file_holding lives until the end of the full expression, so the file stays
// available for the whole read. Each run also checks that the reader's own event count matches the
// number of lines the handler recorded.
Reading read_plain(std::string_view document, std::size_t chunk_size = XmlReadOptions{}.chunk_size) {
  XmlTranscript transcript;
  const PlainReadEnd end =
      read_plain_xml_events(file_holding(document).get(), transcript, XmlReadOptions{.chunk_size = chunk_size});
  EXPECT_EQ(end.events, transcript.lines().size());
  return {transcript.lines(), end.kind};
}

std::vector<std::string> read_with_expat(std::string_view document, XmlReadEnd* end = nullptr) {
  XmlTranscript transcript;
  XmlReadEnd expat_end = read_expat_xml_events(file_holding(document).get(), transcript);
  if (end != nullptr) *end = std::move(expat_end);
  return transcript.lines();
}

// The size comparison comes first, because std::equal with three iterators would otherwise run
// past the end of a shorter `whole`. An empty prefix matches anything, so a document refused at
// its start agrees with expat trivially.
bool is_prefix(const std::vector<std::string>& prefix, const std::vector<std::string>& whole) {
  return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

// The plain reader must agree with expat: on a document it reads whole, event
// for event and to the end; on any other, in the events it hands on first.
void expect_agreement(std::string_view document, const Reading& plain) {
  XmlReadEnd expat_end;
  const std::vector<std::string> expat = read_with_expat(document, &expat_end);
  if (plain.kind == PlainReadEnd::Kind::kEndOfDocument) {
    EXPECT_EQ(plain.events, expat);
    // Equal events are not enough: expat might report the same ones and then an error, which would
    // mean that the plain reader had accepted a malformed document.
    EXPECT_EQ(expat_end.kind, XmlReadEnd::Kind::kEndOfDocument) << expat_end.error;
  } else {
    // Only the order and content of the events handed on are compared here. How expat ends does
    // not matter, since both malformed and valid documents may be left to it.
    EXPECT_TRUE(is_prefix(plain.events, expat));
  }
}

struct Case {
  const char* name;
  std::string document;
  std::vector<std::string> events;  // what the plain reader hands on
  PlainReadEnd::Kind kind = PlainReadEnd::Kind::kEndOfDocument;
};

// A row of a document that the plain reader leaves to expat.
struct Unsupported : Case {
  // Adds no members to Case, so nothing is lost when GoogleTest converts a row to the parameter
  // type Case.
  Unsupported(const char* label, std::string text, std::vector<std::string> handed_on)
      : Case{label, std::move(text), std::move(handed_on), PlainReadEnd::Kind::kUnsupported} {}
};

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique
// within a suite, which limits what a row may be called.
std::string case_name(const ::testing::TestParamInfo<Case>& test) { return test.param.name; }

// Cases that the plain reader must read whole, or (kUnsupported) leave to
// expat from the start or part of the way.
class PlainReaderTable : public ::testing::TestWithParam<Case> {};

// The same events and the same ending are expected at every chunk size, so the point at which the
// reader gives up must not depend on where a read happens to end.
TEST_P(PlainReaderTable, ReadsOrLeavesTheDocumentAndAgreesWithExpat) {
  const Case& c = GetParam();
  for (const std::size_t chunk_size : kChunkSizes) {
    SCOPED_TRACE("chunk size " + std::to_string(chunk_size));
    const Reading plain = read_plain(c.document, chunk_size);
    EXPECT_EQ(plain.kind, c.kind);
    EXPECT_EQ(plain.events, c.events);
    expect_agreement(c.document, plain);
  }
}

// Prefixes and xmlns declarations do not appear in the events, and an empty element gives both a
// start and an end. A literal "\r\n" or "\r" becomes "\n", while a carriage return written as
// &#xD; is kept. The expected text of "References" is split before "C" because the hex escape \x80
// would otherwise take in that letter as another digit.
INSTANTIATE_TEST_SUITE_P(
    ReadWhole, PlainReaderTable,
    ::testing::Values(
        Case{"EmptyRootWithSingleAndDoubleQuotes", "\n <a x='1 \"2\"' y=\"'3'\"/>\n\n",
             {"<a x=\"1 \"2\"\" y=\"'3'\">", "</a>"}},
        Case{"References",
             "<a t=\"&lt;&#10;&#xD;&#9;\">&amp;&lt;&gt;&quot;&apos;&#65;&#x42;&#x1f600;&#0000067;</a>",
             {"<a t=\"<\n\r\t\">", "text:&<>\"'AB\xF0\x9F\x98\x80" "C", "</a>"}},
        Case{"LineBreaksInText", "<a>x\r\ny\rz\n\tw]>]]&gt;\r</a>", {"<a>", "text:x\ny\nz\n\tw]>]]>\n", "</a>"}},
        Case{"WhitespaceOnlyTextsDroppedOthersKept", "<a>\n  <b>t</b> after \n  <c/>\n</a>",
             {"<a>", "<b>", "text:t", "</b>", "text: after \n  ", "<c>", "</c>", "</a>"}},
        Case{"PrefixesDeclaredOnTheElementOrAbove",
             "<r xmlns:p=\"urn:x\" xmlns:q=\"urn:x\"><p:e q:u=\"1\" v=\"2\"><q:f xmlns:z=\"urn:z\" z:w=\"3\"/>"
             "</p:e><p:e/></r>",
             {"<r>", "<e u=\"1\" v=\"2\">", "<f w=\"3\">", "</f>", "</e>", "<e>", "</e>", "</r>"}},
        Case{"SpaceInsideTags", "<a\n  b = \"1\"\t\r\nc='2' ></a\n>", {"<a b=\"1\" c=\"2\">", "</a>"}},
        Case{"CharactersBeyondAscii",
             "<a h=\"\xC3\xA9\xE2\x80\x94\">\xC2\x85\x7F\xEF\xBF\xBD\xF4\x8F\xBF\xBF\xE2\x80\xA8</a>",
             {"<a h=\"\xC3\xA9\xE2\x80\x94\">", "text:\xC2\x85\x7F\xEF\xBF\xBD\xF4\x8F\xBF\xBF\xE2\x80\xA8", "</a>"}},
        Case{"NamesWithDigitsDotsAndDashes", "<a-1.b_c d.e-2=\"\"/>", {"<a-1.b_c d.e-2=\"\">", "</a-1.b_c>"}}),
    case_name);

// Being left to expat does not mean being malformed: comments, CDATA sections and a tab in an
// attribute are valid XML. The events end before the construct concerned, and text still open at
// that point is held back, as the "t" before the CDATA section shows. In "ReferenceBeyondUnicode",
// 0x100000041 cut to 32 bits would be 0x41, a plain "A", so an overflowing conversion would be
// noticed. "NulInText" passes the length 8 because the string would otherwise end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    LeftToExpat, PlainReaderTable,
    ::testing::Values(
        Unsupported{"Empty", "", {}}, Unsupported{"WhitespaceOnly", " \n", {}},
        Unsupported{"XmlDeclaration", "<?xml version=\"1.0\"?><a/>", {}},
        Unsupported{"ByteOrderMark", "\xEF\xBB\xBF<a/>", {}},
        Unsupported{"DocumentType", "<!DOCTYPE a><a/>", {}},
        Unsupported{"Comment", "<a><b>x</b><!-- c --></a>", {"<a>", "<b>", "text:x", "</b>"}},
        Unsupported{"ProcessingInstruction", "<a><?p x?></a>", {"<a>"}},
        Unsupported{"CdataSection", "<a>t<![CDATA[x]]></a>", {"<a>"}},
        Unsupported{"CutOffInText", "<a><b>x</b>te", {"<a>", "<b>", "text:x", "</b>"}},
        Unsupported{"CutOffInTag", "<a><b x=\"1", {"<a>"}},
        Unsupported{"MismatchedEndTag", "<a><b>x</a></b>", {"<a>", "<b>"}},
        Unsupported{"SecondRoot", "<a/><b/>", {"<a>", "</a>"}}, Unsupported{"TextAfterRoot", "<a/>x", {"<a>", "</a>"}},
        Unsupported{"UndeclaredPrefix", "<a><p:b/></a>", {"<a>"}},
        Unsupported{"PrefixOutOfScope", "<a><b xmlns:p=\"u\"/><p:c/></a>", {"<a>", "<b>", "</b>"}},
        Unsupported{"DefaultNamespace", "<a xmlns=\"urn:x\"/>", {}}, Unsupported{"XmlPrefix", "<a xml:lang=\"en\"/>", {}},
        Unsupported{"ReservedNamespace", "<a xmlns:p=\"http://www.w3.org/XML/1998/namespace\"/>", {}},
        Unsupported{"SeparatorInNamespace", "<a xmlns:p=\"urn:a|b\"/>", {}},
        Unsupported{"DuplicateAttribute", "<a x=\"1\" x=\"2\"/>", {}},
        Unsupported{"SameExpandedNameTwice", "<a xmlns:p=\"u\" xmlns:q=\"u\" p:x=\"1\" q:x=\"2\"/>", {}},
        Unsupported{"AttributeWithoutSpaceBefore", "<a x=\"1\"y=\"2\"/>", {}},
        Unsupported{"AttributeNameStartingWithDigit", "<a 1=\"x\"/>", {}},
        Unsupported{"TwoColonsInName", "<a:b:c xmlns:a=\"u\"/>", {}}, Unsupported{"NameBeyondAscii", "<\xC3\xA9/>", {}},
        Unsupported{"LessThanInAttribute", "<a x=\"<\"/>", {}}, Unsupported{"TabInAttribute", "<a x=\"\t\"/>", {}},
        Unsupported{"LineFeedInAttribute", "<a x=\"\n\"/>", {}},
        Unsupported{"UndefinedEntity", "<a><b/>&nbsp;</a>", {"<a>", "<b>", "</b>"}},
        Unsupported{"ReferenceToNul", "<a>&#0;</a>", {"<a>"}}, Unsupported{"ReferenceToSurrogate", "<a>&#xD800;</a>", {"<a>"}},
        Unsupported{"ReferenceBeyondUnicode", "<a>&#x100000041;</a>", {"<a>"}},
        Unsupported{"UppercaseHexMarker", "<a>&#X41;</a>", {"<a>"}},
        Unsupported{"CdataEndInText", "<a>]]></a>", {"<a>"}}, Unsupported{"NulInText", std::string("<a>\0</a>", 8), {"<a>"}},
        Unsupported{"ControlCharacterInText", "<a>\x01</a>", {"<a>"}},
        Unsupported{"MalformedUtf8", "<a>\xC3\x28</a>", {"<a>"}}, Unsupported{"Noncharacter", "<a>\xEF\xBF\xBE</a>", {"<a>"}},
        Unsupported{"EncodedSurrogate", "<a>\xED\xA0\x80</a>", {"<a>"}},
        Unsupported{"OverlongEncoding", "<a>\xC0\xAF</a>", {"<a>"}}),
    case_name);

// Agreement alone would also hold if the reader gave up early, so the ending is checked
// separately.
TEST(PlainEventReader, ReadsTheFeedsThisProgramWritesWhole) {
  const std::filesystem::path data(VELDCAST_TEST_DATA_DIR);
  for (const auto& path : {data / "one_item_feed.xml", data / "feeds" / "two_items.xml"}) {
    const std::string document = read_file(path);
    const Reading plain = read_plain(document);
    EXPECT_EQ(plain.kind, PlainReadEnd::Kind::kEndOfDocument) << path;
    expect_agreement(document, plain);
  }
}

// Texts, references, characters and tags fall across the 1 MiB reads at every
// offset of a window; a tag larger than the buffer makes it grow.
TEST(PlainEventReader, ReadsAcrossBufferBoundariesAndGrowsForALongTag) {
  // The padding of zero to six spaces keeps shifting the 45-byte unit against the reads. The root
  // tag takes 19 bytes, so the first unit ends at 64 and gets 64 % 7 = 1 space; the second ends at
  // 110 and gets 5.
  std::string document = "<r xmlns:p=\"urn:p\">";
  const std::string unit = "<p:t a=\"&amp;\xC3\xA9\">x&#x1F600;\r\n\xE2\x82\xAC]y&lt;</p:t>\n";
  while (document.size() < 3 * 1024 * 1024) {
    document += unit;
    document += std::string(document.size() % 7, ' ');
  }
  // This value alone is three times the size of a default read, so its tag cannot fit in one.
  document += "<long v=\"" + std::string(3 * 1024 * 1024, 'v') + "\"/></r>";
  const Reading plain = read_plain(document);
  EXPECT_EQ(plain.kind, PlainReadEnd::Kind::kEndOfDocument);
  expect_agreement(document, plain);
}

// The second text itself is still recorded, but the end tag after it is not.
TEST(PlainEventReader, StopsWhereTheHandlerAsks) {
  XmlTranscript transcript(/*stop_at_text=*/2);
  const PlainReadEnd end =
      read_plain_xml_events(file_holding("<a><b>1</b><b>2</b><b>3</b></a>").get(), transcript);
  EXPECT_EQ(end.kind, PlainReadEnd::Kind::kStopped);
  EXPECT_EQ(transcript.lines(), (std::vector<std::string>{"<a>", "<b>", "text:1", "</b>", "<b>", "text:2"}));
}

// Small changes to a feed, with the bytes that matter to XML, must never make
// the two readers disagree, wherever the chunk boundaries fall.
TEST(PlainEventReader, AgreesWithExpatOnMutatedFeeds) {
  const std::string feed = read_file(std::filesystem::path(VELDCAST_TEST_DATA_DIR) / "feeds" / "two_items.xml") +
                           "\n";
  // The bytes that matter to XML, some beyond ASCII, and the NUL at the end.
  constexpr char kBytes[] = "<>&;#x\"'=/: \t\r\n]!?-a1\xC3\xA9\xEF\xBF\xBE\x80";
  // sizeof counts the terminating NUL, and passing the length keeps it in the alphabet.
  const std::string alphabet(kBytes, sizeof kBytes);
  // The fixed seed makes each run try the same documents, so a failure can be repeated.
  std::mt19937 random(20261216);
  // Counts the documents read to the end. Without the lower bound checked after the loop, a reader
  // that refused everything would pass.
  std::size_t read_whole = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string document = feed;
    const int changes = 1 + static_cast<int>(random() % 3);
    for (int change = 0; change < changes; ++change) {
      // The document is not empty here, so the modulo is defined and `at` is a valid index for
      // each of the four changes. An erase that reaches past the end is cut short by std::string.
      const std::size_t at = random() % document.size();
      const char byte = alphabet[random() % alphabet.size()];
      switch (random() % 4) {
        case 0: document[at] = byte; break;
        case 1: document.insert(at, 1, byte); break;
        case 2: document.erase(at, 1 + random() % 8); break;
        default: document.resize(at); break;
      }
      // Erasing or truncating at 0 can leave nothing, which would make the next modulo a division
      // by zero.
      if (document.empty()) document = "<";
    }
    const Reading plain = read_plain(document, 1 + random() % 64);
    if (plain.kind == PlainReadEnd::Kind::kEndOfDocument) ++read_whole;
    SCOPED_TRACE(document);
    expect_agreement(document, plain);
    // Stops at the first disagreement, so that the output holds one failing document instead of
    // thousands.
    if (::testing::Test::HasFailure()) break;
  }
  // Most changes leave a document that is not well-formed; some must stay plain.
  EXPECT_GT(read_whole, 100U);
}

}  // namespace
}  // namespace veldcast::xml
