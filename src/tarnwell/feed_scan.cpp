/*
 * Rebuilds items from an earlier feed in one pass over its XML events. The reader calls FeedScan,
 * which remembers the element started last and whether an item is open, and stores texts and
 * attributes in the newest item. scan_existing_feed then turns the way the reading ended into
 * either an error or a ScannedFeed, which may hold both items and a reader error. items_to_keep
 * decides afterwards whether such a result may be used, so a caller must not skip it before
 * writing a new feed.
 */
#include "tarnwell/feed_scan.h"

#include <cstdint>
#include <optional>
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
using xml::XmlAttributes;
using xml::XmlReadEnd;

namespace {

// The elements the scan looks at, by local name.
enum class Element { kOther, kItem, kEnclosure, kImage, kGuid, kLink, kTitle, kPubDate, kDescription };

// Every element name is compared once per start tag, so the length decides
// which name it could be.
Element element_named(std::string_view name) {
  switch (name.size()) {
    case 4:
      if (name == "item") return Element::kItem;
      if (name == "guid") return Element::kGuid;
      if (name == "link") return Element::kLink;
      break;
    case 5:
      if (name == "title") return Element::kTitle;
      if (name == "image") return Element::kImage;
      break;
    case 7:
      if (name == "pubDate") return Element::kPubDate;
      break;
    case 9:
      if (name == "enclosure") return Element::kEnclosure;
      break;
    case 11:
      if (name == "description") return Element::kDescription;
      break;
    default:
      break;
  }
  // "summary" ends here, so the text of itunes:summary does not replace the description read
  // before it.
  return Element::kOther;
}

// The state of one pass over the events of a feed document.
class FeedScan final : public xml::XmlEventHandler {
 public:
  void start_element(std::string_view local_name, XmlAttributes attributes) override {
    current_element_ = element_named(local_name);
    if (current_element_ == Element::kItem) {
      // The item is added at its start tag and filled in place. Fields whose elements never appear
      // keep their defaults, such as a pub_date of 0.
      items_.emplace_back();
      inside_item_ = true;
    }
    // Keeps the channel's own title, link, image and description out of the items, and guards
    // items_.back() while the vector is still empty.
    if (!inside_item_) return;
    if (current_element_ == Element::kEnclosure) {
      read_enclosure(attributes, items_.back());
    } else if (current_element_ == Element::kImage) {
      read_image(attributes, items_.back());
    }
  }

  void end_element(std::string_view local_name) override {
    if (local_name == "item") inside_item_ = false;
  }

  // A text replaces the field that the element started last stands for. A
  // pubDate that does not parse stops the scan.
  bool text(std::string_view text) override {
    if (!inside_item_) return true;
    Item& item = items_.back();
    switch (current_element_) {
      case Element::kGuid:
        item.guid = text;
        break;
      case Element::kLink:
        item.link = text;
        break;
      case Element::kTitle:
        LOG_DEBUG(kLogTarget, "Found existing episode " + std::string(text));
        item.title = text;
        break;
      case Element::kPubDate: {
        auto pub_date = parse_feed_date(text);
        if (!pub_date) {
          // text() can only answer true or false, so the reason is kept here until
          // scan_existing_feed collects it.
          failure_.emplace(std::move(pub_date.error()));
          return false;
        }
        item.pub_date = *pub_date;
        break;
      }
      case Element::kDescription:
        item.description = text;
        break;
      case Element::kOther:
      case Element::kItem:
      case Element::kEnclosure:
      case Element::kImage:
        break;
    }
    return true;
  }

  // Empties the scan, so it is called once, after the reading has ended.
  std::vector<Item> take_items() { return std::move(items_); }
  // Why the scan stopped early; only after text() returned false.
  Error take_failure() { return std::move(*failure_); }

 private:
  // Every url and length attribute in order: the last of each kind decides.
  static void read_enclosure(XmlAttributes attributes, Item& item) {
    for (const XmlAttribute attribute : attributes) {
      if (attribute.local_name == "url") {
        item.enclosure.url = attribute.value;
      } else if (attribute.local_name == "length") {
        item.enclosure.length = enclosure_length_or_zero(attribute.value, item);
      }
    }
  }

  static std::uint64_t enclosure_length_or_zero(std::string_view value, const Item& item) {
    // A value such as "12x" yields 0 and the scan goes on. The title in the warning is known only
    // if it came before the enclosure, which is the order the renderer writes.
    if (auto length = parse_unsigned_decimal(value)) return *length;
    LOG_WARN(kLogTarget, "Ignoring invalid enclosure length " + quote_literal(value) +
                             " of episode " + quote_literal(item.title));
    return 0;
  }

  static void read_image(XmlAttributes attributes, Item& item) {
    for (const XmlAttribute attribute : attributes) {
      if (attribute.local_name == "href") {
        item.image_url = attribute.value;
        // The first href decides, unlike the enclosure's attributes, where the last one does.
        return;
      }
    }
  }

  std::vector<Item> items_;
  bool inside_item_ = false;
  Element current_element_ = Element::kOther;  // the element that started last
  std::optional<Error> failure_;
};

}  // namespace

std::expected<ScannedFeed, Error> scan_existing_feed(FileHandle file, const xml::XmlReadOptions& options) {
  FeedScan scan;
  XmlReadEnd end = xml::read_xml_events(file.get(), scan, options);
  ScannedFeed scanned;
  switch (end.kind) {
    case XmlReadEnd::Kind::kStopped:
      // text() is the one callback here that can ask for a stop, and it sets the failure first, so
      // there is one to take. Items read before it are dropped.
      return std::unexpected(scan.take_failure());
    case XmlReadEnd::Kind::kError:
      LOG_ERROR(kLogTarget, end.error);
      scanned.reader_error = std::move(end.error);
      scanned.file_was_empty = end.input_was_empty;
      break;
    case XmlReadEnd::Kind::kEndOfDocument:
      break;
  }
  // Also reached after a reader error, so the items read up to that point are returned beside the
  // error text.
  scanned.items = scan.take_items();
  return scanned;
}

std::expected<std::vector<Item>, Error> items_to_keep(ScannedFeed scanned) {
  // An empty file also gives a reader error, but it has no items to lose, so it passes and yields
  // an empty list. An error after the first byte refuses the whole feed.
  if (!scanned.reader_error.empty() && !scanned.file_was_empty) {
    return std::unexpected(Error::damaged_feed(scanned.reader_error));
  }
  return std::move(scanned.items);
}

}  // namespace veldcast::tarnwell
