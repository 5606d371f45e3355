/*
 * Checks the feed renderer by comparing its XML with expected text byte for byte. Builders make an
 * example item and a small channel, a test changes a field or two, and the rendered result is
 * compared whole, by item block or by fragment. Since lastBuildDate changes with the clock, most
 * comparisons go through a helper that cuts that text out and puts a fixed mask in its place. The
 * later tests cover what surrounds the text: dates that cannot be written, delivery in blocks, an
 * error from the receiver, and appending to a buffer that already has content.
 */
#include "rss/render_feed.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "base/wall_clock.h"
#include "rss/feed_date.h"
#include "settings.h"
#include "tarnwell/archive_site.h"
#include "tarnwell/channel_metadata.h"

namespace veldcast {
namespace {

// Must stay above kArchive, which is initialised from it: namespace-scope objects in one source
// file are initialised in the order they are defined.
const tarnwell::ArchiveSite kSite = tarnwell::ArchiveSite::built_in();
const std::string kArchive = kSite.base_address();

// The same token has to stand in one_item_feed.xml, because that test fills in the other
// placeholders and leaves this one to match the masked document.
constexpr char kLastBuildDateMask[] = "@LAST_BUILD_DATE@";
constexpr char kExampleMp3[] = "https://media.tarnwell.example/shows/1234/hour1.mp3";

// A file that cannot be opened gives an empty string rather than an error, so callers have to
// check for that. Binary mode keeps line ends as stored, which a byte-for-byte comparison needs.
std::string read_test_data(const std::string& name) {
  std::ifstream file(std::string(VELDCAST_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// `from` must not be empty: an empty pattern matches at every position and the loop would never
// end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains `from` is not
  // replaced again. For "a&b" with "&" to "&amp;", the match is at 1 and the next search starts at
  // 6, on the 'b'.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The built-in settings as they appear in element text.
std::string as_element_text(std::string_view raw) {
  // The ampersand has to go first, in the inner call. The other way round, "<" would become "&lt;"
  // and then "&amp;lt;". A ">" stays as it is, as the expected element texts below have it.
  return replace_all(replace_all(std::string(raw), "&", "&amp;"), "<", "&lt;");
}

// Whether `date` has the shape "Tue, 14 Dec 2021 13:52:07 +0000": in `shape`, 'A'
// stands for an upper-case letter, 'a' a lower-case one, '0' a digit.
bool has_feed_date_shape(std::string_view date) {
  // Commas, colons, spaces and the plus sign stand for themselves. The zeros of the zone are digit
  // places too, so "+0130" would also fit; this is a check of form, not of value.
  constexpr std::string_view shape = "Aaa, 00 Aaa 0000 00:00:00 +0000";
  // Equal lengths are what keep date[i] in range in the loop below.
  if (date.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const char c = date[i];
    const bool fits = shape[i] == 'A'   ? c >= 'A' && c <= 'Z'
                      : shape[i] == 'a' ? c >= 'a' && c <= 'z'
                      : shape[i] == '0' ? c >= '0' && c <= '9'
                                        : c == shape[i];
    if (!fits) return false;
  }
  return true;
}

// Both strings are empty when rendering failed or the date element was not found.
struct Rendered {
  std::string last_build_date;
  std::string masked;  // the document with the lastBuildDate text replaced by the mask
};

// Renders `channel`, which must succeed, and takes the lastBuildDate text out.
Rendered render_and_mask(const Channel& channel) {
  const std::expected<std::string, Error> document = render_feed(channel);
  if (!document) {
    // ADD_FAILURE is used because gtest's ASSERT macros need a function returning void. The test
    // is marked failed but the caller goes on, with an empty result.
    ADD_FAILURE() << document.error().debug();
    return {};
  }
  const std::string open = "<lastBuildDate>";
  // The first match is the element itself, since a "<" in any channel text before it is written as
  // "&lt;".
  const std::size_t begin = document->find(open);
  const std::size_t end = document->find("</lastBuildDate>");
  if (begin == std::string::npos || end == std::string::npos) {
    ADD_FAILURE() << "no lastBuildDate in\n" << *document;
    return {};
  }
  Rendered rendered;
  // The opening tag has 15 characters. With begin at 100 and a date of 31 characters, the text
  // starts at 115, end is 146, and the length is 146 - 100 - 15 = 31.
  rendered.last_build_date = document->substr(begin + open.size(), end - begin - open.size());
  rendered.masked = *document;
  // The position was found in the unmasked document and still holds here, because the copy has not
  // been changed before this call.
  rendered.masked.replace(begin + open.size(), rendered.last_build_date.size(), kLastBuildDateMask);
  return rendered;
}

Item example_item() {
  Item item;
  // Equal to the enclosure's address, so this item cannot show which of the two the guid element
  // is written from; a separate case below gives them different values.
  item.guid = kExampleMp3;
  item.title = "Blues & Gospel (hour 1)";
  item.pub_date = 1638608400;  // Sat, 04 Dec 2021 09:00:00 +0000
  item.link = kArchive + "/archives/show/1234/";
  item.image_url = "https://images.tarnwell.example/shows/1234.jpg";
  item.enclosure = {kExampleMp3, 58152311};
  item.description = "Field recordings <live> from 1950";
  return item;
}

// A channel with short metadata, to keep expected documents readable.
Channel small_channel(std::vector<Item> items = {}) {
  Channel channel;
  channel.title = "T";
  channel.link = "http://l";
  channel.image_url = "https://i/p.png";
  channel.description = "D";
  channel.language = "en-us";
  channel.category = "Music";
  channel.author = "A";
  channel.owner_email = "o@e";
  channel.items = std::move(items);
  return channel;
}

// The item element of a channel holding only `item`, from its indentation to
// its end tag.
std::string item_block(const Item& item) {
  // Renders a whole channel and cuts the item out, so an item is tested through the same public
  // call as a full feed.
  const std::string document = render_and_mask(small_channel({item})).masked;
  const std::size_t begin = document.find("    <item>");
  const std::size_t end = document.find("</item>");
  // Returned as the result instead of raising a failure: the comparison in the caller then fails
  // and prints the document.
  if (begin == std::string::npos || end == std::string::npos) return "no item in:\n" + document;
  // Includes the end tag but not the line feed after it, which a caller joining several blocks
  // must add.
  return document.substr(begin, end + std::string_view("</item>").size() - begin);
}

TEST(RenderFeed, WritesTheOneItemExample) {
  std::string expected = read_test_data("one_item_feed.xml");
  // Stops here when the data file could not be read, rather than reporting a confusing difference
  // against an empty text.
  ASSERT_FALSE(expected.empty());
  // Values that depend on the build's settings are filled in escaped, since the renderer escapes
  // them as well.
  expected = replace_all(expected, "@ARCHIVE_BASE_URL@", as_element_text(kArchive));
  expected = replace_all(expected, "@CHANNEL_IMAGE_URL@", as_element_text(CHANNEL_IMAGE_URL));
  expected = replace_all(expected, "@CHANNEL_DESCRIPTION@", as_element_text(CHANNEL_DESCRIPTION));
  expected = replace_all(expected, "@OWNER_EMAIL@", as_element_text(OWNER_EMAIL));

  EXPECT_EQ(render_and_mask(tarnwell::make_channel(kSite, {example_item()})).masked, expected);
}

TEST(RenderFeed, LastBuildDateIsTheTimeOfTheCall) {
  const Channel channel = tarnwell::make_channel(kSite, {example_item()});
  // The clock is read on both sides of the renders, so the date written must lie between the two
  // readings.
  const std::int64_t before = unix_seconds_now();
  const Rendered first = render_and_mask(channel);
  const Rendered second = render_and_mask(channel);
  const std::int64_t after = unix_seconds_now();

  EXPECT_TRUE(has_feed_date_shape(first.last_build_date)) << first.last_build_date;
  bool within_the_call = false;
  // Tries every second of the interval, because the clock may tick during the test. With before
  // 100 and after 101, the date of either second is accepted.
  for (std::int64_t t = before; t <= after; ++t) {
    within_the_call = within_the_call || format_feed_date(t) == first.last_build_date;
  }
  EXPECT_TRUE(within_the_call) << first.last_build_date;
  // The two renders may carry different dates, so the masked documents are compared.
  EXPECT_EQ(first.masked, second.masked) << "two renders differ in more than lastBuildDate";
}

TEST(RenderFeed, ChannelWithoutItemsEndsAfterExplicit) {
  // The whole document is spelled out, which also fixes the order of elements, the indentation,
  // and that no line feed follows the closing rss tag.
  EXPECT_EQ(render_and_mask(small_channel()).masked,
            "<rss xmlns:atom=\"http://www.w3.org/2005/Atom\" "
            "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\" version=\"2.0\">\n"
            "  <channel>\n"
            "    <title>T</title>\n"
            "    <image>\n"
            "      <title>T</title>\n"
            "      <link>http://l</link>\n"
            "      <url>https://i/p.png</url>\n"
            "    </image>\n"
            "    <link>http://l</link>\n"
            "    <description>D</description>\n"
            "    <lastBuildDate>@LAST_BUILD_DATE@</lastBuildDate>\n"
            "    <language>en-us</language>\n"
            "    <itunes:category text=\"Music\" />\n"
            "    <itunes:author>A</itunes:author>\n"
            "    <author>A</author>\n"
            "    <itunes:owner>\n"
            "      <itunes:name>A</itunes:name>\n"
            "      <itunes:email>o@e</itunes:email>\n"
            "    </itunes:owner>\n"
            "    <itunes:explicit>no</itunes:explicit>\n"
            "  </channel>\n"
            "</rss>");
}

TEST(RenderFeed, WritesChannelFieldsAsGiven) {
  struct Case {
    const char* what;
    std::function<void(Channel&)> change;
    std::string expected_part;
  };
  // Each expected part spans neighbouring lines where position matters, so a value written in the
  // wrong element does not match.
  const Case cases[] = {
      {"empty title, in the channel",
       [](Channel& c) { c.title = ""; },
       "  <channel>\n    <title></title>\n    <image>\n      <title></title>\n      <link>"},
      {"explicit",
       [](Channel& c) { c.explicit_ = true; },
       "    <itunes:explicit>yes</itunes:explicit>\n  </channel>"},
      {"escaping in text and attribute",
       [](Channel& c) {
         // The same text goes to an element and to an attribute. In the element, ">" and both
         // quotes stay as they are; in the attribute all five special characters are escaped.
         c.description = R"(a & b < c > d "e" 'f')";
         c.category = R"(a & b < c > d "e" 'f')";
       },
       "    <description>a &amp; b &lt; c > d \"e\" 'f'</description>\n"
       "    <lastBuildDate>@LAST_BUILD_DATE@</lastBuildDate>\n"
       "    <language>en-us</language>\n"
       "    <itunes:category text=\"a &amp; b &lt; c &gt; d &quot;e&quot; &apos;f&apos;\" />\n"},
      {"author in three places, e-mail in the owner",
       [](Channel& c) {
         c.author = "Au";
         // An empty address must still produce its element, with nothing in it.
         c.owner_email = "";
       },
       "    <itunes:author>Au</itunes:author>\n"
       "    <author>Au</author>\n"
       "    <itunes:owner>\n"
       "      <itunes:name>Au</itunes:name>\n"
       "      <itunes:email></itunes:email>\n"
       "    </itunes:owner>\n"},
  };
  for (const Case& c : cases) {
    // A fresh channel for each case, so that no change carries over into the next one.
    Channel channel = small_channel();
    c.change(channel);
    const std::string document = render_and_mask(channel).masked;
    EXPECT_NE(document.find(c.expected_part), std::string::npos) << c.what << " in\n" << document;
  }
}

TEST(RenderFeed, WritesItemFieldsAsGiven) {
  struct Case {
    const char* what;
    std::function<void(Item&)> change;
    std::string expected;
  };
  const Case cases[] = {
      {"the example",
       [](Item&) {},
       "    <item>\n"
       "      <title>Blues &amp; Gospel (hour 1)</title>\n"
       "      <link>" + as_element_text(kArchive) + "/archives/show/1234/</link>\n"
       "      <pubDate>Sat, 04 Dec 2021 09:00:00 +0000</pubDate>\n"
       "      <enclosure url=\"https://media.tarnwell.example/shows/1234/hour1.mp3\" length=\"58152311\" type=\"audio/mpeg\" />\n"
       "      <guid>https://media.tarnwell.example/shows/1234/hour1.mp3</guid>\n"
       "      <itunes:image href=\"https://images.tarnwell.example/shows/1234.jpg\" />\n"
       "      <description>Field recordings &lt;live> from 1950</description>\n"
       "      <itunes:summary>Field recordings &lt;live> from 1950</itunes:summary>\n"
       "    </item>"},
      {"everything empty, the epoch, length 0",
       [](Item& i) { i = Item{}; },
       "    <item>\n"
       "      <title></title>\n"
       "      <link></link>\n"
       "      <pubDate>Thu, 01 Jan 1970 00:00:00 +0000</pubDate>\n"
       "      <enclosure url=\"\" length=\"0\" type=\"audio/mpeg\" />\n"
       "      <guid></guid>\n"
       "      <itunes:image href=\"\" />\n"
       "      <description></description>\n"
       "      <itunes:summary></itunes:summary>\n"
       "    </item>"},
      {"escaping in text and attributes, before the epoch, largest length",
       [](Item& i) {
         // Drops the example's values, so fields not set below are expected to be empty.
         i = Item{};
         i.title = R"(a & b < c > d "e" 'f')";
         i.image_url = R"(a & b < c > d "e" 'f')";
         // The largest unsigned 64-bit number, 2^64 - 1; passing through a signed type on the way
         // would print -1.
         i.enclosure = {"http://m/?a=1&b=2", 18446744073709551615u};
         // One second before the epoch falls on the previous day. Division that rounds towards
         // zero gives day 0 for -1 / 86400, so the formatter has to round down to reach 31 Dec
         // 1969.
         i.pub_date = -1;
       },
       "    <item>\n"
       "      <title>a &amp; b &lt; c > d \"e\" 'f'</title>\n"
       "      <link></link>\n"
       "      <pubDate>Wed, 31 Dec 1969 23:59:59 +0000</pubDate>\n"
       "      <enclosure url=\"http://m/?a=1&amp;b=2\" length=\"18446744073709551615\" type=\"audio/mpeg\" />\n"
       "      <guid>http://m/?a=1&amp;b=2</guid>\n"
       "      <itunes:image href=\"a &amp; b &lt; c &gt; d &quot;e&quot; &apos;f&apos;\" />\n"
       "      <description></description>\n"
       "      <itunes:summary></itunes:summary>\n"
       "    </item>"},
      {"guid comes from the enclosure, not from the item's guid",
       [](Item& i) {
         i = Item{};
         i.guid = "urn:other";
         i.enclosure.url = "http://m/x.mp3";
       },
       "    <item>\n"
       "      <title></title>\n"
       "      <link></link>\n"
       "      <pubDate>Thu, 01 Jan 1970 00:00:00 +0000</pubDate>\n"
       "      <enclosure url=\"http://m/x.mp3\" length=\"0\" type=\"audio/mpeg\" />\n"
       "      <guid>http://m/x.mp3</guid>\n"
       "      <itunes:image href=\"\" />\n"
       "      <description></description>\n"
       "      <itunes:summary></itunes:summary>\n"
       "    </item>"},
      {"line feeds in the description are kept, not indented",
       [](Item& i) {
         i = Item{};
         // The carriage return is kept too, and the text must come out the same in description and
         // summary.
         i.description = "one\ntwo\n\nthree\r\n";
       },
       "    <item>\n"
       "      <title></title>\n"
       "      <link></link>\n"
       "      <pubDate>Thu, 01 Jan 1970 00:00:00 +0000</pubDate>\n"
       "      <enclosure url=\"\" length=\"0\" type=\"audio/mpeg\" />\n"
       "      <guid></guid>\n"
       "      <itunes:image href=\"\" />\n"
       "      <description>one\ntwo\n\nthree\r\n</description>\n"
       "      <itunes:summary>one\ntwo\n\nthree\r\n</itunes:summary>\n"
       "    </item>"},
  };
  for (const Case& c : cases) {
    Item item = example_item();
    c.change(item);
    EXPECT_EQ(item_block(item), c.expected) << c.what;
  }
}

TEST(RenderFeed, WritesEveryItemInOrder) {
  Item other = example_item();
  other.title = "second";
  // Blocks rendered from one-item channels serve as the expected text, so the test also shows that
  // an item's output does not depend on its place or neighbours.
  const std::string example = item_block(example_item());
  const std::string second = item_block(other);

  // The example appears twice on purpose: equal items must both be written, not merged.
  const std::string document =
      render_and_mask(small_channel({example_item(), example_item(), other})).masked;
  const std::string items = "    <itunes:explicit>no</itunes:explicit>\n" + example + "\n" + example + "\n" +
                            second + "\n  </channel>\n</rss>";
  // If the document were shorter, the unsigned subtraction below would wrap and substr would
  // throw.
  ASSERT_GE(document.size(), items.size());
  EXPECT_EQ(document.substr(document.size() - items.size()), items);
}

TEST(RenderFeed, DateOutsideFourDigitYearsFailsWithoutDocument) {
  // The first value is the start of year 10000, one second past 9999-12-31 23:59:59; the second is
  // one second before the start of year 0.
  for (std::int64_t pub_date : {std::int64_t{253402300800}, std::int64_t{-62167219201}}) {
    Item bad = example_item();
    bad.pub_date = pub_date;
    // The bad item stands between good ones, so the failure comes after an item that could have
    // been written.
    const Channel channel = small_channel({example_item(), bad, example_item()});
    const std::expected<std::string, Error> document = render_feed(channel);
    ASSERT_FALSE(document.has_value()) << *document;
    EXPECT_EQ(document.error().kind(), Error::Kind::kParse);
    EXPECT_EQ(document.error().display(), "timestamp " + std::to_string(pub_date) + " is out of range");
    std::string buffer = "kept";
    // A failed write must leave the caller's buffer exactly as it was, with no partial feed
    // appended.
    EXPECT_FALSE(write_channel(buffer, channel).has_value());
    EXPECT_EQ(buffer, "kept");
  }
}

// A channel whose document spans several blocks, with texts to escape.
Channel channel_of_several_blocks() {
  std::vector<Item> items;
  for (int i = 0; i < 400; ++i) {
    Item item = example_item();
    item.title += " " + std::to_string(i);
    // The 3000 filler characters in each of 400 items make over 1.2 million bytes. The running
    // number makes every item different, so lost, repeated or swapped blocks would show.
    item.description = std::string(3000, 'x') + " <" + std::to_string(i) + "> & ]]> caf\xC3\xA9 \x01";
    items.push_back(std::move(item));
  }
  return small_channel(std::move(items));
}

TEST(FeedDocument, BlocksTogetherAreTheDocument) {
  const Channel channel = channel_of_several_blocks();
  const std::expected<FeedDocument, Error> document = FeedDocument::prepare(channel);
  ASSERT_TRUE(document.has_value()) << document.error().debug();
  std::vector<std::string> blocks;
  const auto written = document->write([&blocks](std::string_view block) -> std::expected<void, Error> {
    // Copied, because a string_view does not own its bytes and the blocks are examined after the
    // write has ended.
    blocks.emplace_back(block);
    return {};
  });
  ASSERT_TRUE(written.has_value()) << written.error().debug();
  std::string whole;
  ASSERT_TRUE(document->append_to(whole).has_value());

  std::string joined;
  for (const std::string& block : blocks) joined += block;
  // Compared inside EXPECT_TRUE, so a failure does not print two documents of more than a megabyte
  // each.
  EXPECT_TRUE(joined == whole);
  // Three blocks give at least one that is neither first nor last, and this also guarantees that
  // back() below has an element.
  ASSERT_GE(blocks.size(), 3u);
  // The last block is left out: it holds whatever remains and may be short. The others end after a
  // whole item, so they reach the block size and may exceed it.
  for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
    EXPECT_GE(blocks[i].size(), kFeedBlockSize) << i;
    EXPECT_TRUE(blocks[i].ends_with("</item>")) << i;
  }
  EXPECT_TRUE(blocks.back().ends_with("\n  </channel>\n</rss>"));
}

TEST(FeedDocument, WriterErrorStopsTheRendering) {
  const Channel channel = channel_of_several_blocks();
  const std::expected<FeedDocument, Error> document = FeedDocument::prepare(channel);
  ASSERT_TRUE(document.has_value());
  int calls = 0;
  const auto written = document->write([&calls](std::string_view) -> std::expected<void, Error> {
    // Accepts the first block and refuses the second. As the channel fills at least three blocks,
    // a final count of 2 shows that writing stopped at the refusal.
    if (++calls < 2) return {};
    return std::unexpected(Error::xml("disk full"));  // any error: it comes back as it is
  });
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().display(), "disk full");
  EXPECT_EQ(calls, 2);
}

TEST(WriteChannel, AppendsToTheBuffer) {
  // Existing content has to survive in front of the feed, with nothing inserted between the two.
  std::string buffer = "kept";
  ASSERT_TRUE(write_channel(buffer, small_channel()).has_value());
  EXPECT_TRUE(buffer.starts_with("kept<rss xmlns:atom=")) << buffer;
  EXPECT_TRUE(buffer.ends_with("</itunes:explicit>\n  </channel>\n</rss>")) << buffer;
}

}  // namespace
}  // namespace veldcast
