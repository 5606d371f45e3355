#include "tarnwell/feed_scan.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/logging.h"
#include "base/unsigned_decimal.h"
#include "rss/feed_date.h"
#include "tarnwell/log_target.h"
#include "xml/xml_event_reader.h"

namespace veldcast::tarnwell {

using xml::XmlAttribute;
using xml::XmlEvent;
using xml::XmlEventReader;

namespace {

// The state of one pass over the events of a feed document.
class FeedScan {
 public:
  void start_element(const XmlEvent& event) {
    current_element_ = event.local_name;
    if (current_element_ == "item") {
      items_.emplace_back();
      inside_item_ = true;
    }
    if (!inside_item_) return;
    if (current_element_ == "enclosure") {
      read_enclosure(event.attributes, items_.back());
    } else if (current_element_ == "image") {
      read_image(event.attributes, items_.back());
    }
  }

  void end_element(const XmlEvent& event) {
    if (event.local_name == "item") inside_item_ = false;
  }

  // A text replaces the field that the element started last stands for.
  std::expected<void, Error> text_content(std::string&& text) {
    if (!inside_item_) return {};
    Item& item = items_.back();
    if (current_element_ == "guid") {
      item.guid = std::move(text);
    } else if (current_element_ == "link") {
      item.link = std::move(text);
    } else if (current_element_ == "title") {
      LOG_DEBUG(kLogTarget, "Found existing episode " + text);
      item.title = std::move(text);
    } else if (current_element_ == "pubDate") {
      auto pub_date = parse_feed_date(text);
      if (!pub_date) return std::unexpected(std::move(pub_date.error()));
      item.pub_date = *pub_date;
    } else if (current_element_ == "description") {
      item.description = std::move(text);
    }
    return {};
  }

  std::vector<Item> take_items() { return std::move(items_); }

 private:
  // Every url and length attribute in order: the last of each kind decides.
  static void read_enclosure(const std::vector<XmlAttribute>& attributes, Item& item) {
    for (const XmlAttribute& attribute : attributes) {
      if (attribute.local_name == "url") {
        item.enclosure.url = attribute.value;
      } else if (attribute.local_name == "length") {
        item.enclosure.length = enclosure_length_or_zero(attribute.value, item);
      }
    }
  }

  static std::uint64_t enclosure_length_or_zero(const std::string& value, const Item& item) {
    if (auto length = parse_unsigned_decimal(value)) return *length;
    LOG_WARN(kLogTarget, "Ignoring invalid enclosure length " + quote_literal(value) +
                             " of episode " + quote_literal(item.title));
    return 0;
  }

  static void read_image(const std::vector<XmlAttribute>& attributes, Item& item) {
    for (const XmlAttribute& attribute : attributes) {
      if (attribute.local_name == "href") {
        item.image_url = attribute.value;
        return;
      }
    }
  }

  std::vector<Item> items_;
  bool inside_item_ = false;
  std::string current_element_;
};

}  // namespace

std::expected<std::vector<Item>, Error> scan_existing_feed(FileHandle file, std::string* reader_error) {
  FeedScan scan;
  XmlEventReader reader(file.get());
  for (;;) {
    XmlEvent event = reader.next();
    switch (event.kind) {
      case XmlEvent::Kind::kStartElement:
        scan.start_element(event);
        break;
      case XmlEvent::Kind::kEndElement:
        scan.end_element(event);
        break;
      case XmlEvent::Kind::kText:
        if (auto taken = scan.text_content(std::move(event.text)); !taken) {
          return std::unexpected(std::move(taken.error()));
        }
        break;
      case XmlEvent::Kind::kError:
        LOG_ERROR(kLogTarget, event.text);
        if (reader_error != nullptr) *reader_error = std::move(event.text);
        return scan.take_items();
      case XmlEvent::Kind::kEndOfDocument:
        return scan.take_items();
    }
  }
}

}  // namespace veldcast::tarnwell
