#include "xml/xml_writer.h"

#include <array>
#include <bit>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/utf8.h"

namespace veldcast::xml {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::size_t kIndentWidth = 2;

Error xml_error(const std::string& message) {
  return tagged_error(Error::Kind::kXml, "Xml", message);
}

constexpr std::string_view text_entity(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    default: return {};
  }
}

constexpr std::string_view attribute_entity(char c) {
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

constexpr bool is_forbidden_control(unsigned char byte) {
  return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
}

bool is_noncharacter(std::string_view sequence) {
  return sequence == "\xEF\xBF\xBE" || sequence == "\xEF\xBF\xBF";  // U+FFFE, U+FFFF
}

// What escaping does with one byte. Runs of kCopy bytes are appended whole.
enum class ByteAction : std::uint8_t {
  kCopy,
  kEntity,         // the entity that names the character
  kReplace,        // a control character that XML cannot carry: U+FFFD
  kCheckSequence,  // the first byte of a non-ASCII character: kept if well-formed
  kCdataEnd,       // '>' in text: an entity only where it would complete "]]>"
};

using ByteActions = std::array<ByteAction, 256>;

constexpr ByteActions byte_actions(std::string_view (*entity_for)(char)) {
  ByteActions actions{};
  for (std::size_t byte = 0; byte < actions.size(); ++byte) {
    const char c = static_cast<char>(byte);
    if (byte >= 0x80) {
      actions[byte] = ByteAction::kCheckSequence;
    } else if (!entity_for(c).empty()) {
      actions[byte] = ByteAction::kEntity;
    } else if (is_forbidden_control(static_cast<unsigned char>(byte))) {
      actions[byte] = ByteAction::kReplace;
    } else if (c == '>') {
      actions[byte] = ByteAction::kCdataEnd;
    }
  }
  return actions;
}

// How text content and attribute values are escaped.
enum class Context { kText, kAttribute };

constexpr ByteActions kTextActions = byte_actions(text_entity);
constexpr ByteActions kAttributeActions = byte_actions(attribute_entity);

template <Context context>
constexpr const ByteActions& actions_of() {
  return context == Context::kText ? kTextActions : kAttributeActions;
}

template <Context context>
constexpr std::string_view entity_of(char c) {
  return context == Context::kText ? text_entity(c) : attribute_entity(c);
}

// The first index at or after `from` whose byte may need more than a copy, or
// the size of `raw`. Sixteen bytes at a time where the processor allows: every
// control character, non-ASCII byte and character with an entity is found
// (tab, line feed and carriage return too, where they are copied after all).
template <Context context>
std::size_t next_candidate(std::string_view raw, std::size_t from) {
#ifdef __SSE2__
  const __m128i below_space = _mm_set1_epi8(0x20);  // signed: non-ASCII bytes are below it too
  const __m128i ampersand = _mm_set1_epi8('&');
  const __m128i less_than = _mm_set1_epi8('<');
  const __m128i greater_than = _mm_set1_epi8('>');
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i apostrophe = _mm_set1_epi8('\'');
  for (; from + sizeof(__m128i) <= raw.size(); from += sizeof(__m128i)) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw.data() + from));
    __m128i found = _mm_or_si128(_mm_cmplt_epi8(bytes, below_space), _mm_cmpeq_epi8(bytes, ampersand));
    found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, less_than));
    found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, greater_than));
    if constexpr (context == Context::kAttribute) {
      found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, quote));
      found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, apostrophe));
    }
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(found));
    if (mask != 0) return from + static_cast<std::size_t>(std::countr_zero(mask));
  }
#endif
  const ByteActions& actions = actions_of<context>();
  while (from < raw.size() && actions[static_cast<unsigned char>(raw[from])] == ByteAction::kCopy) ++from;
  return from;
}

// Appends `raw` escaped for `context`: runs of bytes that need nothing are
// appended whole, each other character as its entity or its replacement. What
// XML cannot carry becomes U+FFFD, and a '>' that would complete "]]>" (never
// allowed in content) becomes "&gt;".
template <Context context>
void append_escaped(std::string& output, std::string_view raw) {
  const ByteActions& actions = actions_of<context>();
  std::size_t copied = 0;  // raw[copied, i) is still to be appended as it is
  std::size_t i = 0;
  const auto append_then = [&](std::string_view replacement, std::size_t replaced_length) {
    output.append(raw.substr(copied, i - copied));
    output.append(replacement);
    i += replaced_length;
    copied = i;
  };
  while ((i = next_candidate<context>(raw, i)) < raw.size()) {
    const char c = raw[i];
    switch (actions[static_cast<unsigned char>(c)]) {
      case ByteAction::kCopy:
        ++i;
        break;
      case ByteAction::kEntity:
        append_then(entity_of<context>(c), 1);
        break;
      case ByteAction::kReplace:
        append_then(kReplacementCharacter, 1);
        break;
      case ByteAction::kCheckSequence: {
        const std::size_t length = utf8_sequence_length(raw.substr(i));
        if (length == 0) {
          append_then(kReplacementCharacter, 1);
        } else if (is_noncharacter(raw.substr(i, length))) {
          append_then(kReplacementCharacter, length);
        } else {
          i += length;
        }
        break;
      }
      case ByteAction::kCdataEnd:
        // The "]]" before it may stand in an earlier text, so the output decides.
        output.append(raw.substr(copied, i - copied));
        copied = i;
        if (output.ends_with("]]")) {
          append_then("&gt;", 1);
        } else {
          ++i;
        }
        break;
    }
  }
  output.append(raw.substr(copied));
}

void append_attribute(std::string& output, std::string_view name, std::string_view value) {
  output += ' ';
  output += name;
  output += "=\"";
  append_escaped<Context::kAttribute>(output, value);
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
  append_escaped<Context::kText>(output_, content);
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
