#include "xml/xml_writer.h"

#include "base/utf8.h"

namespace veldcast::xml {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::size_t kIndentWidth = 2;

Error xml_error(const std::string& message) {
  return tagged_error(Error::Kind::kXml, "Xml", message);
}

std::string_view text_entity(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    default: return {};
  }
}

std::string_view attribute_entity(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    case '\n': return "&#xA;";
    case '\r': return "&#xD;";
    default: return {};
  }
}

bool is_forbidden_control(unsigned char byte) {
  return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
}

bool is_noncharacter(std::string_view sequence) {
  return sequence == "\xEF\xBF\xBE" || sequence == "\xEF\xBF\xBF";  // U+FFFE, U+FFFF
}

// Appends `raw` with the entity that `entity_for` names for a character, or the
// character itself. What XML cannot carry becomes U+FFFD, and a '>' that would
// complete "]]>" (never allowed in content) becomes "&gt;".
void append_escaped(std::string& output, std::string_view raw, std::string_view (*entity_for)(char)) {
  std::size_t i = 0;
  while (i < raw.size()) {
    const char c = raw[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      const std::size_t length = utf8_sequence_length(raw.substr(i));
      const std::string_view sequence = raw.substr(i, length);
      output += length == 0 || is_noncharacter(sequence) ? kReplacementCharacter : sequence;
      i += length == 0 ? 1 : length;
      continue;
    }
    if (const std::string_view entity = entity_for(c); !entity.empty()) {
      output += entity;
    } else if (is_forbidden_control(byte)) {
      output += kReplacementCharacter;
    } else if (c == '>' && output.ends_with("]]")) {
      output += "&gt;";
    } else {
      output += c;
    }
    ++i;
  }
}

void append_attribute(std::string& output, std::string_view name, std::string_view value) {
  output += ' ';
  output += name;
  output += "=\"";
  append_escaped(output, value, attribute_entity);
  output += '"';
}

}  // namespace

std::expected<void, Error> XmlWriter::start_element(std::string_view name,
                                                    std::initializer_list<Attribute> attributes,
                                                    std::initializer_list<NamespaceDeclaration> namespaces) {
  if (open_elements_.empty() && content_ == Content::kElements) {
    return std::unexpected(xml_error("cannot start element <" + std::string(name) +
                                     ">: the document already has a root element"));
  }
  finish_start_tag();
  if (!open_elements_.empty()) begin_line(open_elements_.size());
  output_ += '<';
  output_ += name;
  for (const NamespaceDeclaration& declaration : namespaces) {
    const std::string attribute_name =
        declaration.prefix.empty() ? "xmlns" : "xmlns:" + std::string(declaration.prefix);
    append_attribute(output_, attribute_name, declaration.uri);
  }
  for (const Attribute& attribute : attributes) append_attribute(output_, attribute.name, attribute.value);
  open_elements_.emplace_back(name);
  start_tag_open_ = true;
  content_ = Content::kNothing;
  return {};
}

std::expected<void, Error> XmlWriter::text(std::string_view content) {
  if (open_elements_.empty()) return std::unexpected(xml_error("cannot write text: no element is open"));
  finish_start_tag();
  append_escaped(output_, content, text_entity);
  if (content_ == Content::kNothing) content_ = Content::kText;
  return {};
}

std::expected<void, Error> XmlWriter::end_element() {
  if (open_elements_.empty()) return std::unexpected(xml_error("cannot end an element: no element is open"));
  if (start_tag_open_) {
    output_ += " />";
    start_tag_open_ = false;
  } else {
    if (content_ == Content::kElements) begin_line(open_elements_.size() - 1);
    output_ += "</";
    output_ += open_elements_.back();
    output_ += '>';
  }
  open_elements_.pop_back();
  content_ = Content::kElements;  // the parent, or the document, now holds this element
  return {};
}

void XmlWriter::finish_start_tag() {
  if (!start_tag_open_) return;
  output_ += '>';
  start_tag_open_ = false;
}

void XmlWriter::begin_line(std::size_t depth) {
  output_ += '\n';
  output_.append(kIndentWidth * depth, ' ');
}

}  // namespace veldcast::xml
