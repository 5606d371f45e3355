/*
 * Builds an indented XML document by appending to output_, and refuses a second root element or
 * text outside the root. The open elements form a stack that gives both the indentation and the
 * names for the end tags. A start tag stays without its '>' until the next call shows whether the
 * element has content, so an element that gets none ends in " />". content_ tells what the
 * innermost open element, or the document, holds so far, and that decides where its end tag goes.
 */
#include "xml/xml_writer.h"

#include <cstring>
#include <optional>
#include <utility>

#include "xml/xml_escape.h"

namespace veldcast::xml {

namespace {

constexpr std::size_t kIndentWidth = 2;

Error xml_error(const std::string& message) {
  return Error::xml(message);
}

// Appending goes through room made at the end of the output once, then filled
// through a pointer: one capacity check for several pieces instead of one each.
// `write` gets the first free byte and the start of the output (to copy from),
// and returns one past the last byte it wrote, at most `room` bytes on.
template <typename Write>
void append_through(std::string& output, std::size_t room, Write&& write) {
  const std::size_t size = output.size();
  // The bytes before `size` are kept, and the returned count becomes the new length, so unused
  // room is cut off.
  output.resize_and_overwrite(size + room, [&](char* data, std::size_t) {
    return static_cast<std::size_t>(write(data + size, data) - data);
  });
}

// A type of its own lets indentation be passed as a piece without building a string for it.
struct Spaces {
  std::size_t count;
};

// Each size_of must give exactly what the put for the same type writes, since append_pieces makes
// room for the sum and no more.
constexpr std::size_t size_of(std::string_view text) { return text.size(); }
constexpr std::size_t size_of(char) { return 1; }
constexpr std::size_t size_of(Spaces spaces) { return spaces.count; }

char* put(char* out, std::string_view text) {
  if (text.empty()) return out;  // an empty view may hold no pointer at all
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* put(char* out, char c) {
  *out = c;
  return out + 1;
}

char* put(char* out, Spaces spaces) {
  std::memset(out, ' ', spaces.count);
  return out + spaces.count;
}

template <typename... Pieces>
void append_pieces(std::string& output, const Pieces&... pieces) {
  // The comma fold runs from left to right, so the pieces land in the order of the arguments, each
  // starting where the last one ended.
  append_through(output, (size_of(pieces) + ...), [&](char* out, const char*) {
    ((out = put(out, pieces)), ...);
    return out;
  });
}

void append_attribute(std::string& output, std::string_view name, std::string_view value) {
  append_pieces(output, ' ', name, std::string_view("=\""));
  append_escaped_attribute_value(output, value);
  append_pieces(output, '"');
}

}  // namespace

std::expected<void, Error> XmlWriter::start_element(std::string_view name,
                                                    std::initializer_list<Attribute> attributes,
                                                    std::initializer_list<NamespaceDeclaration> namespaces) {
  // A refused element returns here with the output and the state unchanged.
  if (auto opened = open_tag(name); !opened) return opened;
  for (const NamespaceDeclaration& declaration : namespaces) {
    // An empty prefix declares the default namespace.
    const std::string attribute_name =
        declaration.prefix.empty() ? "xmlns" : "xmlns:" + std::string(declaration.prefix);
    append_attribute(output_, attribute_name, declaration.uri);
  }
  for (const Attribute& attribute : attributes) append_attribute(output_, attribute.name, attribute.value);
  open_elements_.emplace_back(name);
  // The '>' is still missing: open_tag or finish_start_tag adds it, or end_element writes " />"
  // instead.
  start_tag_open_ = true;
  content_ = Content::kNothing;
  return {};
}

std::expected<void, Error> XmlWriter::text_element(std::string_view name, std::string_view content) {
  // The '>' goes out with the name, so start_tag_open_ stays false and empty content gives
  // "<a></a>", not "<a />".
  if (auto opened = open_tag(name, ">"); !opened) return opened;
  append_escaped_text(output_, content);
  append_pieces(output_, std::string_view("</"), name, '>');
  content_ = Content::kElements;
  return {};
}

// Writes one element per name, all with the same content, which is escaped only once.
std::expected<void, Error> XmlWriter::text_elements(std::initializer_list<std::string_view> names,
                                                    std::string_view content) {
  std::optional<std::pair<std::size_t, std::size_t>> escaped;  // where the first copy stands
  for (const std::string_view name : names) {
    if (auto opened = open_tag(name, ">"); !opened) return opened;
    if (!escaped) {
      const std::size_t begin = output_.size();
      append_escaped_text(output_, content);
      escaped.emplace(begin, output_.size());
    } else {
      // The text comes after the '>' of a start tag either way, so it escapes
      // the same; the first copy is taken from the output.
      const auto [begin, end] = *escaped;
      // The first copy is kept as offsets because making room may move the buffer. It lies wholly
      // before the new room, so source and target never overlap.
      append_through(output_, end - begin, [&](char* out, const char* output_begin) {
        return put(out, std::string_view(output_begin + begin, end - begin));
      });
    }
    append_pieces(output_, std::string_view("</"), name, '>');
    // Set inside the loop so that open_tag sees it for the next name: with no element open, a
    // second name is refused as a second root.
    content_ = Content::kElements;
  }
  return {};
}

std::expected<void, Error> XmlWriter::empty_element(std::string_view name,
                                                    std::initializer_list<Attribute> attributes) {
  if (auto opened = open_tag(name); !opened) return opened;
  for (const Attribute& attribute : attributes) append_attribute(output_, attribute.name, attribute.value);
  append_pieces(output_, std::string_view(" />"));
  content_ = Content::kElements;
  return {};
}

std::expected<void, Error> XmlWriter::text(std::string_view content) {
  if (open_elements_.empty()) return std::unexpected(xml_error("cannot write text: no element is open"));
  // This happens even for empty content, so an element given "" ends as "<a></a>".
  finish_start_tag();
  append_escaped_text(output_, content);
  // Text after a child element leaves kElements in place, so the end tag still gets a line of its
  // own.
  if (content_ == Content::kNothing) content_ = Content::kText;
  return {};
}

std::expected<void, Error> XmlWriter::end_element() {
  if (open_elements_.empty()) return std::unexpected(xml_error("cannot end an element: no element is open"));
  // The name comes from the stack's entry, so the entry is popped only after the end tag is
  // written.
  const std::string_view name = open_elements_.back();
  if (start_tag_open_) {
    append_pieces(output_, std::string_view(" />"));
    start_tag_open_ = false;
  } else if (content_ == Content::kElements) {
    // The element itself is still on the stack, hence the minus one: with two open, the inner end
    // tag gets two spaces, as its start tag did.
    const std::size_t depth = open_elements_.size() - 1;
    append_pieces(output_, '\n', Spaces{kIndentWidth * depth}, std::string_view("</"), name, '>');
  } else {
    // Directly after text, a line break here would become part of that text.
    append_pieces(output_, std::string_view("</"), name, '>');
  }
  open_elements_.pop_back();
  content_ = Content::kElements;  // the parent, or the document, now holds this element
  return {};
}

std::expected<void, Error> XmlWriter::open_tag(std::string_view name, std::string_view after_name) {
  // An empty stack with kElements means that the root has already been written and closed.
  if (open_elements_.empty() && content_ == Content::kElements) {
    return std::unexpected(xml_error("cannot start element <" + std::string(name) +
                                     ">: the document already has a root element"));
  }
  // This '>' belongs to the parent, whose start tag was left open: a child b inside a fresh a
  // turns "<a" into "<a>", a line feed, two spaces and "<b".
  const std::string_view unfinished_start_tag_end = start_tag_open_ ? ">" : "";
  start_tag_open_ = false;
  if (open_elements_.empty()) {
    // The root starts without a line feed, so nothing is put before it.
    append_pieces(output_, unfinished_start_tag_end, '<', name, after_name);
  } else {
    const std::size_t depth = open_elements_.size();
    append_pieces(output_, unfinished_start_tag_end, '\n', Spaces{kIndentWidth * depth}, '<', name,
                  after_name);
  }
  return {};
}

void XmlWriter::finish_start_tag() {
  if (!start_tag_open_) return;
  append_pieces(output_, '>');
  start_tag_open_ = false;
}

}  // namespace veldcast::xml
