#include "rss/render_feed.h"

#include <chrono>
#include <utility>

#include "rss/feed_date.h"
#include "xml/xml_writer.h"

namespace veldcast {

using xml::XmlWriter;

namespace {

using WriteResult = std::expected<void, Error>;

constexpr std::string_view kAtomNamespace = "http://www.w3.org/2005/Atom";
constexpr std::string_view kItunesNamespace = "http://www.itunes.com/dtds/podcast-1.0.dtd";
constexpr std::string_view kRssVersion = "2.0";
constexpr std::string_view kEnclosureType = "audio/mpeg";

// Runs each step in turn and stops at the first that fails, returning its error.
template <typename... Steps>
WriteResult in_order(Steps&&... steps) {
  WriteResult result;
  static_cast<void>(((result = steps()) && ...));
  return result;
}

WriteResult write_text_element(XmlWriter& xml, std::string_view name, std::string_view content) {
  return in_order([&] { return xml.start_element(name); },
                  [&] { return xml.text(content); },
                  [&] { return xml.end_element(); });
}

WriteResult write_empty_element(XmlWriter& xml, std::string_view name,
                                std::initializer_list<XmlWriter::Attribute> attributes) {
  return in_order([&] { return xml.start_element(name, attributes); },
                  [&] { return xml.end_element(); });
}

WriteResult write_image(XmlWriter& xml, const Channel& channel) {
  return in_order([&] { return xml.start_element("image"); },
                  [&] { return write_text_element(xml, "title", channel.title); },
                  [&] { return write_text_element(xml, "link", channel.link); },
                  [&] { return write_text_element(xml, "url", channel.image_url); },
                  [&] { return xml.end_element(); });
}

WriteResult write_owner(XmlWriter& xml, const Channel& channel) {
  return in_order([&] { return xml.start_element("itunes:owner"); },
                  [&] { return write_text_element(xml, "itunes:name", channel.author); },
                  [&] { return write_text_element(xml, "itunes:email", channel.owner_email); },
                  [&] { return xml.end_element(); });
}

// The guid is the enclosure address: that is what identifies an episode hour.
WriteResult write_item(XmlWriter& xml, const Item& item) {
  const std::expected<std::string, Error> pub_date = format_feed_date(item.pub_date);
  if (!pub_date) return std::unexpected(pub_date.error());
  const std::string length = std::to_string(item.enclosure.length);
  return in_order(
      [&] { return xml.start_element("item"); },
      [&] { return write_text_element(xml, "title", item.title); },
      [&] { return write_text_element(xml, "link", item.link); },
      [&] { return write_text_element(xml, "pubDate", *pub_date); },
      [&] {
        return write_empty_element(
            xml, "enclosure", {{"url", item.enclosure.url}, {"length", length}, {"type", kEnclosureType}});
      },
      [&] { return write_text_element(xml, "guid", item.enclosure.url); },
      [&] { return write_empty_element(xml, "itunes:image", {{"href", item.image_url}}); },
      [&] { return write_text_element(xml, "description", item.description); },
      [&] { return write_text_element(xml, "itunes:summary", item.description); },
      [&] { return xml.end_element(); });
}

// Where the rendered text goes: it collects in `buffer`; with a block writer,
// each full block is handed on after an item and the rest at the end.
class Blocks {
 public:
  Blocks(std::string& buffer, const BlockWriter* write_block) : buffer_(buffer), write_block_(write_block) {}

  WriteResult item_ended() { return buffer_.size() < kFeedBlockSize ? WriteResult{} : hand_on(); }
  WriteResult document_ended() { return hand_on(); }

 private:
  WriteResult hand_on() {
    if (write_block_ == nullptr) return {};
    WriteResult written = (*write_block_)(buffer_);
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
  return in_order([&] { return xml.start_element("channel"); },
                  [&] { return write_text_element(xml, "title", channel.title); },
                  [&] { return write_image(xml, channel); },
                  [&] { return write_text_element(xml, "link", channel.link); },
                  [&] { return write_text_element(xml, "description", channel.description); },
                  [&] { return write_text_element(xml, "lastBuildDate", last_build_date); },
                  [&] { return write_text_element(xml, "language", channel.language); },
                  [&] { return write_empty_element(xml, "itunes:category", {{"text", channel.category}}); },
                  [&] { return write_text_element(xml, "itunes:author", channel.author); },
                  [&] { return write_text_element(xml, "author", channel.author); },
                  [&] { return write_owner(xml, channel); },
                  [&] { return write_text_element(xml, "itunes:explicit", channel.explicit_ ? "yes" : "no"); },
                  [&] { return write_items(xml, channel.items, blocks); },
                  [&] { return xml.end_element(); });
}

WriteResult write_document(std::string& buffer, const BlockWriter* write_block, const Channel& channel,
                           std::string_view last_build_date) {
  XmlWriter xml(buffer);
  Blocks blocks(buffer, write_block);
  return in_order(
      [&] {
        return xml.start_element("rss", {{"version", kRssVersion}},
                                 {{"atom", kAtomNamespace}, {"itunes", kItunesNamespace}});
      },
      [&] { return write_channel_element(xml, channel, last_build_date, blocks); },
      [&] { return xml.end_element(); },
      [&] { return blocks.document_ended(); });
}

std::int64_t current_unix_seconds() {
  using namespace std::chrono;
  return floor<seconds>(system_clock::now()).time_since_epoch().count();
}

}  // namespace

std::expected<FeedDocument, Error> FeedDocument::prepare(const Channel& channel) {
  std::expected<std::string, Error> last_build_date = format_feed_date(current_unix_seconds());
  if (!last_build_date) return std::unexpected(std::move(last_build_date.error()));
  for (const Item& item : channel.items) {
    if (auto writable = check_feed_date(item.pub_date); !writable) {
      return std::unexpected(std::move(writable.error()));
    }
  }
  return FeedDocument(channel, std::move(*last_build_date));
}

std::expected<void, Error> FeedDocument::write(const BlockWriter& write_block) const {
  std::string block;
  block.reserve(2 * kFeedBlockSize);
  return write_document(block, &write_block, *channel_, last_build_date_);
}

std::expected<void, Error> FeedDocument::append_to(std::string& buffer) const {
  const std::size_t before = buffer.size();
  WriteResult written = write_document(buffer, nullptr, *channel_, last_build_date_);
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
