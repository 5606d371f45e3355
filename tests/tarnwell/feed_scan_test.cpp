/*
 * Tests how an existing feed file is read back into items, what is logged on the way and when a
 * file counts as damaged. Most tests pass a document to scan_text(), which writes it to the test's
 * own directory; scan_file() then opens it, runs scan_existing_feed() with standard error captured
 * and returns the items, log lines and reader error together. Tables hold the rules and error
 * positions, and later tests send the output of render_feed() through the same path to show that
 * writer and reader agree.
 */
#include "tarnwell/feed_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/logging.h"
#include "rss/render_feed.h"
#include "support/log_capture.h"

namespace veldcast {
namespace tarnwell {
namespace {

using veldcast::testing::log_lines;
using veldcast::testing::messages_at;

// Items compare through one line per item that names every field.
std::string describe(const Item& item) {
  return "{guid=" + quote_literal(item.guid) + " title=" + quote_literal(item.title) +
         " pub_date=" + std::to_string(item.pub_date) + " link=" + quote_literal(item.link) +
         " image_url=" + quote_literal(item.image_url) + " url=" + quote_literal(item.enclosure.url) +
         " length=" + std::to_string(item.enclosure.length) +
         " description=" + quote_literal(item.description) + "}";
}

// Comparing lists of lines checks number and order of the items too, and lets a failed expectation
// print both sides in readable form.
std::vector<std::string> describe(const std::vector<Item>& items) {
  std::vector<std::string> lines;
  for (const Item& item : items) lines.push_back(describe(item));
  return lines;
}

// `text` in UTF-16, little-endian, after a byte order mark.
std::string utf16le(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    // The low byte goes first: U+0126 becomes 26 01.
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

const std::filesystem::path kFeedFixtures = std::filesystem::path(VELDCAST_TEST_DATA_DIR) / "feeds";

// A fresh directory per test, removed with everything in it afterwards.
class FeedScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() replaces the X characters in place, so it needs a writable string, which
    // afterwards holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "feed_scan_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    // The expected logs contain DEBUG lines, so that level has to be switched on before a scan
    // runs.
    init_logging(3, false);  // down to DEBUG
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  // Uses the same name each time, so a later call in one test replaces the earlier document.
  std::filesystem::path write_file(const std::string& content) {
    const std::filesystem::path path = directory_ / "feed.xml";
    // The temporary stream is flushed and closed at the end of this statement, so the whole
    // document is on disk before a scan opens it.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  static FileHandle open(const std::filesystem::path& path) {
    FileHandle file(std::fopen(path.c_str(), "r"));
    // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that has
    // a result.
    EXPECT_NE(file, nullptr) << path;
    return file;
  }

  // Everything one scan leaves behind. A reader error comes with a result that has a value, while
  // an unparsable date makes the result itself an error.
  struct Scan {
    std::expected<std::vector<Item>, Error> result;
    std::vector<std::string> log;  // "LEVEL - message", without the time stamp
    std::string reader_error;      // what the scan reports beside its result
  };

  // Runs one scan with standard error captured. "(not set)" stands for an empty reader error and
  // also for a scan that failed, which reports none.
  static Scan scan_file(const std::filesystem::path& path) {
    ::testing::internal::CaptureStderr();
    auto scanned = scan_existing_feed(open(path));
    // The captured text is taken before the result is looked at, so that both returns leave no
    // capture open; GoogleTest allows one at a time.
    std::vector<std::string> log = log_lines(::testing::internal::GetCapturedStderr());
    if (!scanned) return {std::unexpected(std::move(scanned.error())), std::move(log), "(not set)"};
    std::string reader_error = scanned->reader_error.empty() ? "(not set)" : std::move(scanned->reader_error);
    return {std::move(scanned->items), std::move(log), std::move(reader_error)};
  }

  Scan scan_text(const std::string& document) { return scan_file(write_file(document)); }

  std::filesystem::path directory_;
};

// Declares the itunes prefix, since an element with an undeclared prefix ends the reading with an
// error. Documents that need other namespaces are written out in full instead.
std::string in_channel(const std::string& items) {
  return "<rss xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\"><channel>" + items +
         "</channel></rss>";
}

// An item with a title and every other field at its default, which is what a scan yields for an
// item that has nothing but a title.
Item titled(std::string title) {
  Item item;
  item.title = std::move(title);
  return item;
}

// One rule of the scan: a document, the items it must yield and the complete log in order. An
// empty log means that not a single line may be written.
struct RuleCase {
  std::string name;
  std::string document;
  std::vector<Item> items;
  std::vector<std::string> log;
};

std::vector<RuleCase> rule_cases() {
  Item enclosure_later_url;
  // The document gives url="a" and then x:url="b"; both have the local name url, and the later one
  // replaces the earlier.
  enclosure_later_url.enclosure = {"b", 5};
  Item first_href;
  // The opposite of the enclosure's url: here the first of two attributes with the local name href
  // is kept.
  first_href.image_url = "first";
  Item dated;
  // 04:00 at offset -0500 is 09:00 UTC on 6 November 2021, which is this number of seconds.
  dated.pub_date = 1636189200;
  Item references_in_attributes;
  references_in_attributes.enclosure.url = "https://m.example/a?x=1&y=<2>";
  // pub_date is 0 because the document has no pubDate, and the text "S" of itunes:summary appears
  // in no field, so it must not replace the description.
  const Item every_field{"g", "T", 0, "L", "I", Enclosure{"U", 7}, "D"};
  Item prefixed_elements;
  // The title comes from an element with a prefix and the link from one in the default namespace;
  // both count, since the local name alone decides.
  prefixed_elements.title = "Prefixed";
  prefixed_elements.link = "L";
  Item last_length_decides;
  last_length_decides.title = "T";
  // The document gives "abc" first and 7 second. The first leaves a warning in the log, the second
  // still sets the length.
  last_length_decides.enclosure.length = 7;

  // The logs show that a "Found existing episode" line belongs to a title text, not to an item. A
  // title split by CDATA therefore logs "a" and "c" and keeps "c", while an item whose title is
  // missing, blank or all CDATA logs nothing. Comments, processing instructions and references do
  // not split a text, so "a", "b" and "c" around them arrive as "abc".
  return {
      {"every field of an item",
       in_channel("<item><title>T</title><link>L</link><guid>g</guid>"
                  "<enclosure url=\"U\" length=\"7\" type=\"audio/mpeg\"/>"
                  "<itunes:image href=\"I\"/><description>D</description>"
                  "<itunes:summary>S</itunes:summary></item>"),
       {every_field},
       {"DEBUG - Found existing episode T"}},
      {"title in CDATA stays empty", in_channel("<item><title><![CDATA[Raw]]></title></item>"), {Item{}}, {}},
      {"texts on both sides of CDATA are separate, the later one replaces",
       in_channel("<item><title>a<![CDATA[b]]>c</title></item>"),
       {titled("c")},
       {"DEBUG - Found existing episode a", "DEBUG - Found existing episode c"}},
      {"references resolved into one text",
       in_channel("<item><title>Blues &amp; Gospel &lt;live&gt; &#x263A;&#65;</title></item>"),
       {titled("Blues & Gospel <live> \u263A" "A")},
       {"DEBUG - Found existing episode Blues & Gospel <live> \u263A" "A"}},
      {"references resolved in attribute values",
       in_channel("<item><enclosure url=\"https://m.example/a?x=1&amp;y=&lt;2&gt;\" length=\"0\"/></item>"),
       {references_in_attributes},
       {}},
      {"comments and processing instructions are skipped inside a text",
       in_channel("<item><title>a<!-- note -->b<?pi data?>c</title></item>"),
       {titled("abc")},
       {"DEBUG - Found existing episode abc"}},
      {"text after a child's end tag replaces that child's field",
       in_channel("<item><title>First</title>Second<link>L</link></item>"),
       {[] {
         // The end tag of the title does not end its role as the current field, so the text
         // "Second" behind it overwrites "First".
         Item item = titled("Second");
         item.link = "L";
         return item;
       }()},
       {"DEBUG - Found existing episode First", "DEBUG - Found existing episode Second"}},
      {"whitespace-only texts are ignored",
       in_channel("\n  <item>\n    <title>Kept</title>\n \t \r\n  <link> \n </link>\n  </item>\n"),
       {titled("Kept")},
       {"DEBUG - Found existing episode Kept"}},
      {"text is not trimmed", in_channel("<item><title> padded \t</title></item>"), {titled(" padded \t")},
       {"DEBUG - Found existing episode  padded \t"}},
      {"nested item starts a new one; the first end tag ends both",
       in_channel("<item><title>Outer</title><item><title>Inner</title></item><link>after</link></item>"),
       {titled("Outer"), titled("Inner")},
       {"DEBUG - Found existing episode Outer", "DEBUG - Found existing episode Inner"}},
      {"texts outside items are ignored",
       in_channel("<title>Channel</title><image href=\"c\"/><item><link>L</link></item>"
                  "<title>After</title><link>later</link>"),
       {[] {
         // The channel's title and image and the elements after the item leave no trace, neither
         // in a field nor in the log.
         Item item;
         item.link = "L";
         return item;
       }()},
       {}},
      {"image takes the first href",
       "<rss xmlns:itunes=\"urn:itunes\"><item><itunes:image href=\"first\" itunes:href=\"second\"/></item></rss>",
       {first_href},
       {}},
      {"enclosure takes the later url",
       "<rss xmlns:x=\"urn:x\"><item><enclosure url=\"a\" x:url=\"b\" length=\"5\"/></item></rss>",
       {enclosure_later_url},
       {}},
      {"names compared by local name, namespace ignored",
       "<rss xmlns:a=\"urn:a\" xmlns=\"urn:default\"><a:item><a:title>Prefixed</a:title>"
       "<link>L</link></a:item></rss>",
       {prefixed_elements},
       {"DEBUG - Found existing episode Prefixed"}},
      {"names compared case-sensitively",
       in_channel("<item><Title>x</Title><pubdate>not a date</pubdate><LINK>y</LINK></item>"),
       {Item{}},
       {}},
      {"pubDate with an offset read as the instant",
       in_channel("<item><pubDate>Sat, 06 Nov 2021 04:00:00 -0500</pubDate></item>"),
       {dated},
       {}},
      {"invalid enclosure length counts as 0 and the later valid one wins",
       "<rss xmlns:x=\"urn:x\"><item><title>T</title><enclosure length=\"abc\" x:length=\"7\"/></item></rss>",
       {last_length_decides},
       {"DEBUG - Found existing episode T", "WARN - Ignoring invalid enclosure length \"abc\" of episode \"T\""}},
      {"item without children is a fresh item", in_channel("<item/><item></item>"), {Item{}, Item{}}, {}},
      {"document type without entity declarations",
       "<!DOCTYPE rss [<!ATTLIST enclosure length CDATA \"9\">]>\n<rss><item><title>T</title></item></rss>",
       {titled("T")},
       {"DEBUG - Found existing episode T"}},
      {"a comment after the items changes nothing, and no item is read twice",
       in_channel("<item><title>A</title></item><item><title>B</title></item><!-- c -->"),
       {titled("A"), titled("B")},
       {"DEBUG - Found existing episode A", "DEBUG - Found existing episode B"}},
      {"well-formed document that is not a feed", "<html><body><title>x</title></body></html>", {}, {}},
  };
}

TEST_F(FeedScanTest, ReadsItemsByTheRules) {
  for (const RuleCase& c : rule_cases()) {
    SCOPED_TRACE(c.name);
    Scan scan = scan_text(c.document);
    // Fatal, because the lines below dereference the result, which must hold a value for that.
    ASSERT_TRUE(scan.result.has_value()) << scan.result.error().debug();
    EXPECT_EQ(describe(*scan.result), describe(c.items));
    // The whole log is compared, so an additional warning fails the case as much as a missing line
    // does.
    EXPECT_EQ(scan.log, c.log);
    EXPECT_EQ(scan.reader_error, "(not set)") << "read to its end";
  }
}

// The rules for the length attribute: an optional plus sign and ASCII digits, nothing around them.
// The largest value is 2^64 - 1 = 18446744073709551615, and one more is invalid instead of
// wrapping round.
TEST_F(FeedScanTest, EnclosureLengthIsAnUnsigned64BitDecimalNumber) {
  struct Case {
    std::string value;
    std::uint64_t length;
    // Kept apart from the length because "0" and an invalid value both give 0; the warning in the
    // log is what tells them apart.
    bool valid;
  };
  const Case cases[] = {
      {"0", 0, true},
      {"58152311", 58152311, true},
      {"+42", 42, true},
      {"007", 7, true},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max(), true},
      {"18446744073709551616", 0, false},
      {"", 0, false},
      {"+", 0, false},
      {"-1", 0, false},
      {"+-1", 0, false},
      {"++1", 0, false},
      {" 5", 0, false},
      {"5 ", 0, false},
      {"5.0", 0, false},
      {"0x10", 0, false},
      {"abc", 0, false},
      {"\u0661\u0662", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The title contains quotes so that the warning has to show them escaped, and the link stands
    // behind the enclosure to prove that an invalid length does not stop the scan.
    Scan scan = scan_text(in_channel("<item><title>Ep &quot;1&quot;</title><enclosure url=\"u\" length=\"" +
                                     c.value + "\"/><link>L</link></item>"));
    ASSERT_TRUE(scan.result.has_value());
    ASSERT_EQ(scan.result->size(), 1u);
    const Item& item = scan.result->front();
    EXPECT_EQ(item.enclosure.length, c.length);
    EXPECT_EQ(item.link, "L") << "the scan goes on after the enclosure";
    std::vector<std::string> log = {"DEBUG - Found existing episode Ep \"1\""};
    // The title comes before the enclosure in the document, so its DEBUG line precedes the
    // warning, which can then name the episode.
    if (!c.valid) {
      log.push_back("WARN - Ignoring invalid enclosure length " + quote_literal(c.value) +
                    " of episode \"Ep \\\"1\\\"\"");
    }
    EXPECT_EQ(scan.log, log);
  }
}

// The reader's error ends the scan with one ERROR line; what was read stays.
TEST_F(FeedScanTest, ReaderErrorsKeepTheItemsReadSoFar) {
  struct Case {
    std::string name;
    std::string document;
    std::vector<Item> items;
    std::string error_line;
  };
  // Positions are line and column, both from 1. The document cut between tags has 38 characters,
  // so its end is 1:39. A cut inside a tag is reported where that tag starts, a cut inside a text
  // at the end of the file. An item counts from its start tag: one whose title was cut off is
  // still there, but empty, and a text interrupted by an error, such as "A " before the undeclared
  // entity, is dropped.
  const Case cases[] = {
      {"empty file", "", {}, "1:1 Unexpected end of stream: no root element found"},
      {"whitespace and a comment only", "\n  \n<!-- nothing -->", {},
       "3:17 Unexpected end of stream: no root element found"},
      {"cut inside the first tag", "<rs", {}, "1:1 Unexpected end of stream: no root element found"},
      {"cut between tags", "<rss><channel><item><title>Cut</title>", {titled("Cut")},
       "1:39 Unexpected end of stream: still inside the root element"},
      {"cut after a line break", "<rss>\n  <channel>\n    <item>\n      <title>T</title>\n", {titled("T")},
       "5:1 Unexpected end of stream: still inside the root element"},
      {"cut inside a tag", "<rss>\n  <item>\n    <title>T</title>\n    <li", {titled("T")},
       "4:5 Unexpected end of stream: still inside the root element"},
      {"cut inside a text drops that text", "<rss><item><title>Half a tit", {Item{}},
       "1:29 Unexpected end of stream: still inside the root element"},
      {"undeclared entity", "<rss><item><title>T</title><link>A &nbsp; B</link></item></rss>", {titled("T")},
       "1:36 undefined entity"},
      {"mismatched end tag", "<rss><item><title>T</title></item></channel></rss>", {titled("T")},
       "1:37 mismatched tag"},
      {"text after the root element", "<rss><item/></rss>\nx", {Item{}}, "2:1 junk after document element"},
      {"unbound namespace prefix", "<rss><item><itunes:image href=\"i\"/></item></rss>", {Item{}},
       "1:12 unbound prefix"},
      {"byte that is not UTF-8", "<rss><item><title>caf\xe9</title></item></rss>", {Item{}},
       "1:22 not well-formed (invalid token)"},
      {"entity declaration", "<!DOCTYPE rss [\n  <!ENTITY show \"Tarnwell\">\n]>\n<rss><item/></rss>", {},
       "2:17 entity declarations are not allowed"},
      {"parameter entity declaration", "<!DOCTYPE rss [<!ENTITY % p \"x\">]><rss/>", {},
       "1:29 entity declarations are not allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scan scan = scan_text(c.document);
    // A damaged document is not a failed scan: the result has a value and the error is reported
    // beside it.
    ASSERT_TRUE(scan.result.has_value()) << scan.result.error().debug();
    EXPECT_EQ(describe(*scan.result), describe(c.items));
    const std::vector<std::string> errors = messages_at(scan.log, "ERROR");
    // Exactly one ERROR line is expected; other levels are left out of this comparison.
    EXPECT_EQ(errors, std::vector<std::string>{c.error_line});
    EXPECT_EQ(scan.reader_error, c.error_line);
  }
}

// A document type declaration is read as a reader that does not validate
// reads it: the external subset it names is never loaded, so the document is
// read whole; an entity declaration and a reference to an entity other than
// the predefined ones stay errors, in text and in attribute values.
TEST_F(FeedScanTest, DocumentTypeDeclarationsAreReadWithoutTheirExternalSubset) {
  // If this subset were loaded, its declaration would be refused.
  const std::filesystem::path subset = directory_ / "rss.dtd";
  // The file has to exist before the scans, because one case names it by its full path and would
  // find it if external subsets were loaded.
  std::ofstream(subset) << "<!ENTITY show \"Tarnwell\">\n";
  const std::string item = "<item><title>T</title><link>L</link></item>";
  Item read;
  read.title = "T";
  read.link = "L";
  struct Case {
    std::string name;
    std::string document;
    std::vector<Item> items;
    std::string error_line;  // empty: read whole
  };
  // An undefined entity in text is reported at its ampersand, one in an attribute value at the
  // start of the tag: on the second line, 5 characters of rss, 43 of the first item and 6 of the
  // next item tag put the enclosure at column 55. The references to & before &show; are valid and
  // must be passed over. In the UTF-16 case the low byte of U+0126 is 0x26, the code of '&', so a
  // search by bytes instead of characters would find a reference that is not there.
  const Case cases[] = {
      {"public identifier of RSS 0.91",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\"\n"
       "  \"http://my.netscape.com/publish/formats/rss-0.91.dtd\">\n<rss version=\"0.91\"><channel>" +
           item + "</channel></rss>",
       {read}, ""},
      {"system identifier and empty internal subset",
       "<!DOCTYPE rss SYSTEM \"rss.dtd\" []>\r\n<rss><channel>" + item + "</channel></rss>", {read}, ""},
      {"system identifier of a file that exists", "<!DOCTYPE rss SYSTEM \"" + subset.string() + "\">\n<rss>" +
           item + "</rss>",
       {read}, ""},
      {"entity declaration in the internal subset",
       "<!DOCTYPE rss SYSTEM \"rss.dtd\" [<!ENTITY show \"Tarnwell\">]>\n<rss>" + item + "</rss>", {},
       "1:47 entity declarations are not allowed"},
      {"undefined entity in text", "<!DOCTYPE rss SYSTEM \"rss.dtd\">\n<rss>" + item +
           "<item><title>A &show; B</title></item></rss>",
       {read, Item{}}, "2:64 undefined entity"},
      {"undefined entity in an attribute value",
       "<!DOCTYPE rss SYSTEM \"rss.dtd\">\n<rss>" + item + "<item><enclosure url=\"a&amp;b&#38;&show;\"/></item></rss>",
       {read, Item{}}, "2:55 undefined entity"},
      {"undefined entity in an attribute value, UTF-16",
       utf16le(u"<!DOCTYPE rss SYSTEM \"rss.dtd\">\n<rss><item><enclosure url='&amp;&sh\u0126;'/></item></rss>"),
       {Item{}}, "2:12 undefined entity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scan scan = scan_text(c.document);
    ASSERT_TRUE(scan.result.has_value()) << scan.result.error().debug();
    EXPECT_EQ(describe(*scan.result), describe(c.items));
    const std::vector<std::string> errors = messages_at(scan.log, "ERROR");
    // A document that is read whole must leave no ERROR line at all, not even one about the subset
    // that was skipped.
    EXPECT_EQ(errors, c.error_line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error_line});
  }
}

// Refusing the declaration itself means that nothing is ever expanded. The complete log is this
// one line, and no item precedes it.
TEST_F(FeedScanTest, EntityExpansionBombIsRefusedAtItsFirstDeclaration) {
  Scan scan = scan_file(kFeedFixtures / "billion_laughs.xml");
  ASSERT_TRUE(scan.result.has_value());
  EXPECT_TRUE(scan.result->empty());
  EXPECT_EQ(scan.log, std::vector<std::string>{"ERROR - 3:16 entity declarations are not allowed"});
}

TEST_F(FeedScanTest, UnreadableFileIsAReaderError) {
  // A directory opens for reading but every read fails.
  Scan scan = scan_file(directory_);
  // A failed read is treated like damaged XML: the scan returns a value, here without items, and
  // logs the system's message with a position.
  ASSERT_TRUE(scan.result.has_value());
  EXPECT_TRUE(scan.result->empty());
  EXPECT_EQ(scan.log, std::vector<std::string>{"ERROR - 1:1 Is a directory"});
}

// Unlike a reader error, a bad date discards everything: the result is an error, and the item
// before it, which was read without trouble, is not returned.
TEST_F(FeedScanTest, UnparsablePubDateFailsTheWholeScan) {
  struct Case {
    std::string text;
    std::string display;
  };
  // The three ways a date can be wrong: not a date at all, the offset missing at the end, and text
  // left over behind a complete date.
  const Case cases[] = {
      {"yesterday", "input contains invalid characters"},
      {"Sat, 06 Nov 2021 04:00:00", "premature end of input"},
      {"Sat, 06 Nov 2021 04:00:00 -0500 (EST)", "trailing input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Scan scan = scan_text(in_channel("<item><title>Good</title><pubDate>Sat, 06 Nov 2021 04:00:00 -0500</pubDate>"
                                     "</item><item><title>Bad</title><pubDate>" + c.text +
                                     "</pubDate></item><item><title>Never read</title></item>"));
    ASSERT_FALSE(scan.result.has_value());
    EXPECT_EQ(scan.result.error().kind(), Error::Kind::kParse);
    EXPECT_EQ(scan.result.error().display(), c.display);
    EXPECT_EQ(scan.result.error().debug(), "ParseError(" + quote_literal(c.display) + ")");
    // "Bad" is logged because its title precedes its date. The third title is absent, which shows
    // that the scan stopped at the date.
    EXPECT_EQ(scan.log, (std::vector<std::string>{"DEBUG - Found existing episode Good",
                                                  "DEBUG - Found existing episode Bad"}));
  }
}

// Only a file that holds nothing at all is no feed; one that cannot be read
// whole, also for a read error before its first byte, is a damaged feed.
TEST_F(FeedScanTest, TellsAnEmptyFileFromADamagedOne) {
  struct Case {
    const char* name;
    std::optional<std::string> document;  // none: the test's directory
    bool empty;
    bool kept;
  };
  // The 40 characters of the shortened document end inside the namespace address of the first tag.
  // The empty file is kept although it too has no root element; a single line break is enough to
  // make a file damaged.
  const Case cases[] = {
      {"empty file", "", true, true},
      {"whitespace only", "\n", false, false},
      {"cut short", in_channel("<item><title>T</title></item>").substr(0, 40), false, false},
      {"read whole", in_channel("<item><title>T</title></item>"), false, true},
      {"a directory, which cannot be read", std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = c.document ? write_file(*c.document) : directory_;
    ::testing::internal::CaptureStderr();
    auto scanned = scan_existing_feed(open(path));
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(scanned.has_value()) << scanned.error().debug();
    EXPECT_EQ(scanned->file_was_empty, c.empty);
    // Copied first, because the scan is moved into items_to_keep() on the next line and the error
    // text is needed afterwards.
    const std::string reader_error = scanned->reader_error;
    auto kept = items_to_keep(std::move(*scanned));
    EXPECT_EQ(kept.has_value(), c.kept);
    if (!kept) {
      EXPECT_EQ(kept.error().kind(), Error::Kind::kDamagedFeed);
      // The refusal has to carry the reader's own message in parentheses, so that the position of
      // the damage is not lost.
      EXPECT_NE(kept.error().debug().find("(" + reader_error + ")"), std::string::npos) << kept.error().debug();
    }
  }
}

TEST_F(FeedScanTest, ClosesTheFileInEveryCase) {
  // One document for each way a scan can end: read whole, stopped by a reader error, failed on a
  // date.
  const std::string documents[] = {
      in_channel("<item><title>T</title></item>"),
      "<rss><item>",
      in_channel("<item><pubDate>never</pubDate></item>"),
  };
  for (const std::string& document : documents) {
    SCOPED_TRACE(document);
    FileHandle file = open(write_file(document));
    // The number has to be noted before the handle is moved away.
    const int descriptor = fileno(file.get());
    ::testing::internal::CaptureStderr();
    (void)scan_existing_feed(std::move(file));
    ::testing::internal::GetCapturedStderr();
    // Cleared so that an EBADF left over from earlier cannot pass for the answer of fcntl(), which
    // fails with it on a closed descriptor.
    errno = 0;
    EXPECT_EQ(fcntl(descriptor, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
  }
}

// Texts and tags far longer than one read chunk arrive whole.
TEST_F(FeedScanTest, TextsSpanningReadChunksArriveWhole) {
  const std::string long_description(200'000, 'd');
  const std::string long_url = "https://m.example/" + std::string(100'000, 'u') + ".mp3";
  Item expected = titled("After");
  // The reference in the middle must not split the text: both halves and the ampersand have to
  // arrive as one description of 400001 characters, since a separate later part would replace the
  // earlier one.
  expected.description = long_description + "&" + long_description;
  expected.enclosure.url = long_url;
  // The 70000 spaces are a whitespace-only text, which is ignored, and they move the item away
  // from the start of the file.
  Scan scan = scan_text(in_channel(std::string(70'000, ' ') + "<item><description>" + long_description +
                                   "&amp;" + long_description + "</description><enclosure url=\"" +
                                   long_url + "\"/><title>After</title></item>"));
  ASSERT_TRUE(scan.result.has_value());
  EXPECT_EQ(describe(*scan.result), describe(std::vector<Item>{expected}));
}

// Builds an item whose fields follow from the two numbers, so that an item that is lost, repeated
// or out of place shows in the comparison. The two hours of one show share date, link, image,
// length and description and differ in title and address.
Item episode_item(int number, int hour) {
  const std::string mp3 =
      "https://media.example/shows/" + std::to_string(number) + "/hour" + std::to_string(hour) + ".mp3";
  Item item;
  item.guid = mp3;
  item.title = "Episode " + std::to_string(number) + " (hour " + std::to_string(hour) + ")";
  // One week, 604800 seconds, per number. The LL makes the sum 64 bits wide, which it needs:
  // number 1098 gives 2302678800, more than a signed 32-bit value holds.
  item.pub_date = 1638608400 + 604800LL * number;
  item.link = "http://archive.example/archives/show/" + std::to_string(number) + "/";
  item.image_url = "https://images.example/" + std::to_string(number) + ".jpg";
  item.enclosure = {mp3, std::uint64_t{58152311} + static_cast<std::uint64_t>(number)};
  item.description = "Songs and stories, part " + std::to_string(number);
  return item;
}

// The program's own output comes back item for item and field for field.
// Not covered: a carriage return in element text or a tab in an attribute
// value, which an XML reader must hand back as a line feed and a space unless
// the writer puts them out as character references.
TEST_F(FeedScanTest, RenderedFeedReadsBackAsTheSameItems) {
  Channel channel;
  channel.title = "Ulvane Tarnwell";
  // Gathers what is hard to write: markup characters and both kinds of quote, characters of two,
  // three and four UTF-8 bytes, the largest length, and a date one second before 1970. The line
  // breaks in the image and enclosure addresses stand in attribute values, where a reader turns a
  // literal one into a space, so they survive only if written as character references.
  Item awkward;
  awkward.title = "Blues & Gospel <live> \"quoted\" 'single' > \u00e9\u263A\U0001F3B5";
  awkward.link = "http://archive.example/archives/show/1234/?a=1&b=<2>";
  awkward.guid = "https://media.example/a?x=\"1\"&y='2'&z=<3>\nend";
  awkward.enclosure = {awkward.guid, std::numeric_limits<std::uint64_t>::max()};
  awkward.image_url = "https://images.example/\"<&>'\n.png";
  awkward.description = "Line one\nline two\n\tindented & <escaped>\n";
  awkward.pub_date = -1;
  channel.items.push_back(awkward);
  // An item with every field at its default must still come back as an item and not vanish.
  Item empty_fields;
  channel.items.push_back(empty_fields);
  // 1500 shows with two hours each, which together with the two special items makes 3002.
  for (int number = 1098; number < 1098 + 1500; ++number) {
    channel.items.push_back(episode_item(number, 1));
    channel.items.push_back(episode_item(number, 2));
  }
  auto document = render_feed(channel);
  ASSERT_TRUE(document.has_value()) << document.error().debug();

  Scan scan = scan_text(*document);
  ASSERT_TRUE(scan.result.has_value()) << scan.result.error().debug();
  ASSERT_EQ(scan.result->size(), channel.items.size());
  for (std::size_t i = 0; i < channel.items.size(); ++i) {
    // Fatal, so that a shift by one item is reported once and not again for every item behind it.
    ASSERT_EQ(describe((*scan.result)[i]), describe(channel.items[i])) << "item " << i;
  }
  // Counts the lines that are not about a title: the program's own output must cause neither a
  // warning nor an error.
  EXPECT_EQ(std::count_if(scan.log.begin(), scan.log.end(),
                          [](const std::string& line) { return !line.starts_with("DEBUG - Found existing episode "); }),
            0);
}

// The one loss that the round trip accepts: the scan ignores texts of white space alone, so such a
// title or description comes back empty.
TEST_F(FeedScanTest, RenderedWhitespaceOnlyTextComesBackEmpty) {
  Channel channel;
  Item item = episode_item(1100, 1);
  item.title = " \n\t ";
  item.description = "\n";
  channel.items.push_back(item);
  auto document = render_feed(channel);
  ASSERT_TRUE(document.has_value());

  Scan scan = scan_text(*document);
  ASSERT_TRUE(scan.result.has_value());
  // Just these two fields are emptied in the expected item; the others must return unchanged.
  item.title.clear();
  item.description.clear();
  EXPECT_EQ(describe(*scan.result), describe(std::vector<Item>{item}));
}

// Reads a stored file instead of fresh output of render_feed(), so a change made to writer and
// reader alike, which the round trip would not notice, still fails here.
TEST_F(FeedScanTest, FixtureOfTheWrittenFormatReadsBack) {
  Scan scan = scan_file(kFeedFixtures / "two_items.xml");
  ASSERT_TRUE(scan.result.has_value()) << scan.result.error().debug();
  Item first;
  first.guid = "https://media.tarnwell.example/shows/1234/hour1.mp3";
  first.title = "Blues & Gospel (hour 1)";
  first.link = "http://archive.tarnwell.example/archives/show/1234/";
  // This is 4 December 2021, 09:00 UTC.
  first.pub_date = 1638608400;
  first.enclosure = {first.guid, 58152311};
  first.image_url = "https://images.tarnwell.example/1234.jpg";
  first.description = "Field recordings <live> from 1950";
  // The second hour starts as a copy, so date, link, image and description are expected to be the
  // same in both items.
  Item second = first;
  second.guid = second.enclosure.url = "https://media.tarnwell.example/shows/1234/hour2.mp3";
  second.title = "Blues & Gospel (hour 2)";
  second.enclosure.length = 57998000;
  EXPECT_EQ(describe(*scan.result), describe(std::vector<Item>{first, second}));
  EXPECT_EQ(scan.log, (std::vector<std::string>{"DEBUG - Found existing episode Blues & Gospel (hour 1)",
                                                "DEBUG - Found existing episode Blues & Gospel (hour 2)"}));
}

}  // namespace
}  // namespace tarnwell
}  // namespace veldcast
