#pragma once

#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace veldcast::xml {

// Appends an indented XML document to a string, one start-element, text or
// end-element event at a time. No XML declaration is written.
//
// Layout: the root start tag comes first with no line break; every other start
// tag begins a new line indented by two spaces per depth. An element that gets
// text stays on one line (`<title>x</title>`, empty text gives
// `<title></title>`); text is written as given, line feeds included. An element
// that gets nothing is one self-closing tag (`<image href="x" />`). The end tag
// of an element with child elements begins a new line indented like its start.
//
// Escaping, by xml/xml_escape.h: in text `&` and `<`, plus the `>` of a "]]>";
// in attribute values `& < > " '`, line feed and carriage return. Characters
// that XML cannot carry at all (control characters other than tab, line feed
// and carriage return, U+FFFE, U+FFFF and bytes that are not UTF-8) are written
// as U+FFFD, so the output always parses. Names are written unchanged.
//
// Every operation returns a kXml error for an event that would not give one
// well-formed element: an end or text with no open element, a second root.
// Nothing is written for a refused event.
class XmlWriter {
 public:
  struct Attribute {
    std::string_view name;
    std::string_view value;
  };
  // xmlns:prefix="uri"; an empty prefix declares the default namespace.
  struct NamespaceDeclaration {
    std::string_view prefix;
    std::string_view uri;
  };

  // Appends to `output`, which must outlive the writer.
  explicit XmlWriter(std::string& output) : output_(output) {}

  // `name` may carry a prefix (`itunes:owner`). The namespace declarations come
  // first, then the attributes, each in the order given.
  std::expected<void, Error> start_element(std::string_view name,
                                           std::initializer_list<Attribute> attributes = {},
                                           std::initializer_list<NamespaceDeclaration> namespaces = {});
  std::expected<void, Error> text(std::string_view content);
  // Ends the innermost open element, whose name the writer remembers.
  std::expected<void, Error> end_element();

  // The same as start_element, text and end_element in turn, in one call: an
  // element that holds one text, on one line.
  std::expected<void, Error> text_element(std::string_view name, std::string_view content);
  // Elements that each hold `content`, one after the other, like text_element
  // for each name; the text is escaped once.
  std::expected<void, Error> text_elements(std::initializer_list<std::string_view> names,
                                           std::string_view content);
  // The same as start_element and end_element in turn: one self-closing tag.
  std::expected<void, Error> empty_element(std::string_view name,
                                           std::initializer_list<Attribute> attributes = {});

 private:
  // What the innermost open element (or, with none open, the document) has got.
  enum class Content { kNothing, kText, kElements };

  // Refuses a second root; otherwise writes the line break, indentation, '<'
  // and name that begin a start tag, then `after_name`.
  std::expected<void, Error> open_tag(std::string_view name, std::string_view after_name = {});
  void finish_start_tag();

  std::string& output_;
  std::vector<std::string> open_elements_;
  bool start_tag_open_ = false;  // the last start tag still waits for its '>'
  Content content_ = Content::kNothing;
};

}  // namespace veldcast::xml
