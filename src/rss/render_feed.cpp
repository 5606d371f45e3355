/*
 * Renders a channel as an RSS document with iTunes elements, either in blocks handed to a callback
 * or whole into a string. A document is prepared first, which reads the clock and checks the
 * dates, and is written afterwards; both ways of writing go through the same chain of steps, which
 * ends at the first error. The XML writer and the block keeper share one buffer: the writer
 * appends to it, and the keeper empties it between items when there is a callback.
 */
#include "rss/render_feed.h"

#include <utility>

#include "base/wall_clock.h"
#include "rss/feed_date.h"
#include "xml/xml_writer.h"

namespace veldcast {

using xml::XmlWriter;

namespace {

using WriteResult = std::expected<void, Error>;

// Namespace names are identifiers that XML readers compare character for character; even a change
// from http to https would make the prefixed elements unknown to them.
constexpr std::string_view kAtomNamespace = "http://www.w3.org/2005/Atom";
constexpr std::string_view kItunesNamespace = "http://www.itunes.com/dtds/podcast-1.0.dtd";
constexpr std::string_view kRssVersion = "2.0";
constexpr std::string_view kEnclosureType = "audio/mpeg";

// Runs each step in turn and stops at the first that fails, returning its error.
template <typename... Steps>
WriteResult in_order(Steps&&... steps) {
  WriteResult result;
  // The fold over && stores each step's outcome in `result` and tests it, so a failing step leaves
  // its error there and the later steps are not called. The cast only discards the value of the
  // fold.
  static_cast<void>(((result = steps()) && ...));
  return result;
}

WriteResult write_image(XmlWriter& xml, const Channel& channel) {
  return in_order([&] { return xml.start_element("image"); },
                  [&] { return xml.text_element("title", channel.title); },
                  [&] { return xml.text_element("link", channel.link); },
                  [&] { return xml.text_element("url", channel.image_url); },
                  [&] { return xml.end_element(); });
}

WriteResult write_owner(XmlWriter& xml, const Channel& channel) {
  return in_order([&] { return xml.start_element("itunes:owner"); },
                  [&] { return xml.text_element("itunes:name", channel.author); },
                  [&] { return xml.text_element("itunes:email", channel.owner_email); },
                  [&] { return xml.end_element(); });
}

// The guid is the enclosure address: that is what identifies an episode hour.
WriteResult write_item(XmlWriter& xml, const Item& item) {
  // Formatted before the element is opened, so a date error adds nothing of this item to the
  // buffer. The date and the length are locals that outlive the steps below, which capture them by
  // reference.
  const std::expected<std::string, Error> pub_date = format_feed_date(item.pub_date);
  if (!pub_date) return std::unexpected(pub_date.error());
  const std::string length = std::to_string(item.enclosure.length);
  return in_order(
      [&] { return xml.start_element("item"); },
      [&] { return xml.text_element("title", item.title); },
      [&] { return xml.text_element("link", item.link); },
      [&] { return xml.text_element("pubDate", *pub_date); },
      [&] {
        return xml.empty_element("enclosure",
                                 {{"url", item.enclosure.url}, {"length", length}, {"type", kEnclosureType}});
      },
      [&] { return xml.text_element("guid", item.enclosure.url); },
      [&] { return xml.empty_element("itunes:image", {{"href", item.image_url}}); },
      [&] { return xml.text_elements({"description", "itunes:summary"}, item.description); },
      [&] { return xml.end_element(); });
}

// Where the rendered text goes: it collects in `buffer`; with a block writer,
// each full block is handed on after an item and the rest at the end.
class Blocks {
 public:
  Blocks(std::string& buffer, const BlockWriter* write_block) : buffer_(buffer), write_block_(write_block) {}

  // The size is tested only between items, so a block may exceed 262144 bytes: at 262000 the text
  // stays, and if the next item adds 1500, all 263500 bytes are handed on together.
  WriteResult item_ended() { return buffer_.size() < kFeedBlockSize ? WriteResult{} : hand_on(); }
  WriteResult document_ended() { return hand_on(); }

 private:
  WriteResult hand_on() {
    // Success without touching the text, so rendering into a caller's string takes the same path
    // however large the string grows.
    if (write_block_ == nullptr) return {};
    WriteResult written = (*write_block_)(buffer_);
    // The callback's view of the block ends here, so it must have used or copied the text by now.
    // The buffer is emptied after a failure too, as the returned error ends the rendering.
    buffer_.clear();
    return written;
  }

  std::string& buffer_;
  const BlockWriter* write_block_;  // null: the whole document stays in the buffer
};

WriteResult write_items(XmlWriter& xml, const std::vector<Item>& items, Blocks& blocks) {
  for (const Item& item : items) {
    if (WriteResult written = write_item(xml, item); !written) return written;
    if (WriteResult handed_on = blocks.item_ended(); !handed_on) return handed_on;
  }
  return {};
}

WriteResult write_channel_element(XmlWriter& xml, const Channel& channel, std::string_view last_build_date,
                                  Blocks& blocks) {
  // The channel's own fields precede the items, so they are part of the first block. A channel
  // without items reaches the callback as a single block, at the end of the document.
  return in_order([&] { return xml.start_element("channel"); },
                  [&] { return xml.text_element("title", channel.title); },
                  [&] { return write_image(xml, channel); },
                  [&] { return xml.text_element("link", channel.link); },
                  [&] { return xml.text_element("description", channel.description); },
                  [&] { return xml.text_element("lastBuildDate", last_build_date); },
                  [&] { return xml.text_element("language", channel.language); },
                  [&] { return xml.empty_element("itunes:category", {{"text", channel.category}}); },
                  [&] { return xml.text_element("itunes:author", channel.author); },
                  [&] { return xml.text_element("author", channel.author); },
                  [&] { return write_owner(xml, channel); },
                  [&] { return xml.text_element("itunes:explicit", channel.explicit_ ? "yes" : "no"); },
                  [&] { return write_items(xml, channel.items, blocks); },
                  [&] { return xml.end_element(); });
}

WriteResult write_document(std::string& buffer, const BlockWriter* write_block, const Channel& channel,
                           std::string_view last_build_date) {
  XmlWriter xml(buffer);
  Blocks blocks(buffer, write_block);
  // The last hand-over must follow the closing of the root element; any earlier, the closing tags
  // would stay in the buffer and never reach the callback.
  return in_order(
      [&] {
        return xml.start_element("rss", {{"version", kRssVersion}},
                                 {{"atom", kAtomNamespace}, {"itunes", kItunesNamespace}});
      },
      [&] { return write_channel_element(xml, channel, last_build_date, blocks); },
      [&] { return xml.end_element(); },
      [&] { return blocks.document_ended(); });
}

}  // namespace

std::expected<FeedDocument, Error> FeedDocument::prepare(const Channel& channel) {
  std::expected<std::string, Error> last_build_date = format_feed_date(unix_seconds_now());
  if (!last_build_date) return std::unexpected(std::move(last_build_date.error()));
  // With every date checked up front, an item dated in the year 10000 fails here, and not after
  // blocks with earlier items have already gone out.
  for (const Item& item : channel.items) {
    if (auto writable = check_feed_date(item.pub_date); !writable) {
      return std::unexpected(std::move(writable.error()));
    }
  }
  return FeedDocument(channel, std::move(*last_build_date));
}

std::expected<void, Error> FeedDocument::write(const BlockWriter& write_block) const {
  std::string block;
  // Twice the block size is 524288 bytes. Before an item is added the buffer holds less than half
  // of that once any item has been written, so an item of up to 262144 bytes then fits without the
  // buffer growing.
  block.reserve(2 * kFeedBlockSize);
  return write_document(block, &write_block, *channel_, last_build_date_);
}

std::expected<void, Error> FeedDocument::append_to(std::string& buffer) const {
  const std::size_t before = buffer.size();
  WriteResult written = write_document(buffer, nullptr, *channel_, last_build_date_);
  // Cuts off the partial document but keeps what the caller had: a buffer that came with 100 bytes
  // has those 100 again. This relies on the null block writer, with which the buffer is never
  // emptied midway.
  if (!written) buffer.resize(before);
  return written;
}

std::expected<std::string, Error> render_feed(const Channel& channel) {
  std::string buffer;
  if (WriteResult written = write_channel(buffer, channel); !written) return std::unexpected(written.error());
  return buffer;
}

std::expected<void, Error> write_channel(std::string& buffer, const Channel& channel) {
  const std::expected<FeedDocument, Error> document = FeedDocument::prepare(channel);
  if (!document) return std::unexpected(document.error());
  return document->append_to(buffer);
}

}  // namespace veldcast
