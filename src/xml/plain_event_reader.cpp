#include "xml/plain_event_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "xml/byte_scan.h"
#include "xml/xml_text.h"

namespace veldcast::xml {

namespace {

// A tag must fit in the buffer whole; the buffer starts at the chunk size and
// doubles up to this size, the largest chunk that expat is given.
constexpr std::size_t kLargestBuffer = 256 * 1024 * 1024;
// More attributes on one tag than this are left to the general parser, which
// keeps the duplicate check quadratic in a small number only.
constexpr std::size_t kMostAttributes = 32;
// "&#x10FFFF;" with a few leading zeros; longer references are left alone.
constexpr std::size_t kLongestReference = 16;

constexpr std::string_view kXmlNamespaceUri = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNamespaceUri = "http://www.w3.org/2000/xmlns/";
// Expanded names join namespace and local name with this character, so a
// namespace must not hold it.
constexpr char kNamespaceSeparator = '|';

// What a step of the reading came to.
enum class Step {
  kDone,         // the construct was read whole
  kNeedMore,     // the buffer ends inside it: read more, then take it again
  kUnsupported,  // outside plain XML, or an error
  kStopped,      // the handler asked to stop
};

constexpr bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

constexpr bool is_name_char(char c) {
  return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Names that begin with "xml", in any case, are reserved for XML's own uses.
constexpr bool begins_with_xml(std::string_view name) {
  return name.size() >= 3 && (name[0] | 0x20) == 'x' && (name[1] | 0x20) == 'm' && (name[2] | 0x20) == 'l';
}

// XML's Char production, for a character reference.
constexpr bool is_xml_char(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the UTF-8 sequence that the lead byte announces, or 0.
constexpr std::size_t announced_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// What a name, possibly prefixed, looks like.
struct QualifiedName {
  std::string_view whole;
  std::string_view prefix;  // empty without one
  std::string_view local;
};

// An attribute as its tag was read: the value lives in the tag's value store.
struct RawAttribute {
  QualifiedName name;
  std::size_t value_begin;
  std::size_t value_size;
};

// A namespace prefix in scope, and the depth of the element that declared it.
struct Binding {
  std::string prefix;
  std::size_t depth;
};

class PlainReader {
 public:
  PlainReader(std::FILE* file, XmlEventHandler& handler, const XmlReadOptions& options)
      : file_(file),
        handler_(handler),
        capacity_(std::clamp<std::size_t>(options.chunk_size, 1, kLargestBuffer)),
        buffer_(new char[capacity_]) {}

  PlainReadEnd read() {
    for (;;) {
      switch (step()) {
        case Step::kDone:
          return {PlainReadEnd::Kind::kEndOfDocument, events_};
        case Step::kStopped:
          return {PlainReadEnd::Kind::kStopped, events_};
        case Step::kUnsupported:
          return {PlainReadEnd::Kind::kUnsupported, events_};
        case Step::kNeedMore:
          if (!read_more()) return {PlainReadEnd::Kind::kUnsupported, events_};
          break;
      }
    }
  }

 private:
  enum class Place { kProlog, kContent, kEpilog };

  Step step() {
    switch (place_) {
      case Place::kProlog:
        return prolog();
      case Place::kContent:
        return content();
      case Place::kEpilog:
        return epilog();
    }
    return Step::kUnsupported;
  }

  const char* cursor() const { return buffer_.get() + cursor_; }
  const char* end() const { return buffer_.get() + end_; }
  void consume_to(const char* p) { cursor_ = static_cast<std::size_t>(p - buffer_.get()); }

  // The buffer ended before the construct did: only more input can decide.
  Step more_needed() const { return at_end_of_file_ ? Step::kUnsupported : Step::kNeedMore; }

  // Keeps the unread bytes, moved to the front, and appends what the file has
  // next; the buffer grows when the unread bytes fill it. False where nothing
  // can be learnt any more: the end of the file was already known, the buffer
  // may not grow, or the read failed.
  bool read_more() {
    if (at_end_of_file_) return false;
    const std::size_t unread = end_ - cursor_;
    if (unread == capacity_) {
      if (capacity_ >= kLargestBuffer) return false;
      std::unique_ptr<char[]> larger(new char[capacity_ * 2]);
      std::memcpy(larger.get(), cursor(), unread);
      buffer_ = std::move(larger);
      capacity_ *= 2;
    } else {
      std::memmove(buffer_.get(), cursor(), unread);
    }
    cursor_ = 0;
    end_ = unread;
    const std::size_t length = std::fread(buffer_.get() + end_, 1, capacity_ - end_, file_);
    if (std::ferror(file_)) return false;
    end_ += length;
    at_end_of_file_ = std::feof(file_) != 0;
    return true;
  }

  const char* skip_whitespace(const char* p) const {
    while (p < end() && is_xml_whitespace(*p)) ++p;
    return p;
  }

  // White space, then the '<' of the root's start tag.
  Step prolog() {
    const char* p = skip_whitespace(cursor());
    consume_to(p);
    if (end() - p < 2) return more_needed();
    if (p[0] != '<' || !is_name_start(p[1])) return Step::kUnsupported;
    place_ = Place::kContent;
    return content();
  }

  // Text and tags until the root element has ended.
  Step content() {
    for (;;) {
      if (const Step text_step = text(); text_step != Step::kDone) return text_step;
      const char* p = cursor();  // at '<'
      if (end() - p < 2) return more_needed();
      Step tag_step = Step::kUnsupported;
      if (p[1] == '/') {
        tag_step = end_tag();
      } else if (is_name_start(p[1])) {
        tag_step = start_tag();
      }
      if (tag_step != Step::kDone) return tag_step;
      if (open_elements_.empty()) {
        place_ = Place::kEpilog;
        return epilog();
      }
    }
  }

  // White space up to the end of the file.
  Step epilog() {
    const char* p = skip_whitespace(cursor());
    consume_to(p);
    if (p != end()) return Step::kUnsupported;
    return at_end_of_file_ ? Step::kDone : Step::kNeedMore;
  }

  // Character data up to the next '<', gathered into the pending text with
  // references resolved and each line break (CR LF or a lone CR) made a line feed.
  Step text() {
    const char* p = cursor();
    for (;;) {
      const char* special = find_special(p, end(), '<', '&', ']');
      pending_text_.append(p, special);
      p = special;
      consume_to(p);
      if (p == end()) return more_needed();
      const auto byte = static_cast<unsigned char>(*p);
      if (byte == '<') return Step::kDone;
      if (byte == '\t' || byte == '\n') {
        pending_text_ += *p++;
      } else if (byte == '\r') {
        if (end() - p < 2) return more_needed();
        pending_text_ += '\n';
        p += p[1] == '\n' ? 2 : 1;
      } else if (byte == ']') {
        // "]]>" may not stand in text.
        if (end() - p < 3) return more_needed();
        if (p[1] == ']' && p[2] == '>') return Step::kUnsupported;
        pending_text_ += *p++;
      } else if (byte == '&') {
        if (const Step step = reference(p, pending_text_); step != Step::kDone) return step;
      } else if (byte >= 0x80) {
        if (const Step step = character(p, pending_text_); step != Step::kDone) return step;
      } else {
        return Step::kUnsupported;  // a control character
      }
    }
  }

  // A well-formed UTF-8 character that XML allows, appended to `out`; `p`
  // moves past it.
  Step character(const char*& p, std::string& out) const {
    const std::size_t length = announced_length(static_cast<unsigned char>(*p));
    if (length == 0) return Step::kUnsupported;
    if (static_cast<std::size_t>(end() - p) < length) return more_needed();
    const std::string_view sequence(p, length);
    if (utf8_sequence_length(sequence) != length) return Step::kUnsupported;
    if (sequence == "\xEF\xBF\xBE" || sequence == "\xEF\xBF\xBF") return Step::kUnsupported;  // U+FFFE, U+FFFF
    out += sequence;
    p += length;
    return Step::kDone;
  }

  // A predefined entity or a character reference at `p`, resolved into `out`;
  // `p` moves past it.
  Step reference(const char*& p, std::string& out) const {
    const std::size_t room = std::min<std::size_t>(static_cast<std::size_t>(end() - p), kLongestReference);
    const char* semicolon = static_cast<const char*>(std::memchr(p, ';', room));
    if (semicolon == nullptr) return room < kLongestReference ? more_needed() : Step::kUnsupported;
    const std::string_view name(p + 1, static_cast<std::size_t>(semicolon - p - 1));
    if (name.starts_with('#')) {
      const char32_t code_point = character_reference(name.substr(1));
      if (!is_xml_char(code_point)) return Step::kUnsupported;
      append_utf8(out, code_point);
    } else if (const char predefined = predefined_entity(name); predefined != '\0') {
      out += predefined;
    } else {
      return Step::kUnsupported;
    }
    p = semicolon + 1;
    return Step::kDone;
  }

  static char predefined_entity(std::string_view name) {
    if (name == "amp") return '&';
    if (name == "lt") return '<';
    if (name == "gt") return '>';
    if (name == "quot") return '"';
    if (name == "apos") return '\'';
    return '\0';
  }

  // The code point of "123" or "x7B"; 0, which is no XML character, when the
  // digits are missing or wrong or the number is above U+10FFFF.
  static char32_t character_reference(std::string_view digits) {
    unsigned base = 10;
    if (digits.starts_with('x')) {
      base = 16;
      digits.remove_prefix(1);
    }
    if (digits.empty()) return 0;
    char32_t value = 0;
    for (const char c : digits) {
      unsigned digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
      } else if (base == 16 && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
        digit = static_cast<unsigned>((c | 0x20) - 'a' + 10);
      } else {
        return 0;
      }
      value = value * base + digit;
      if (value > 0x10FFFF) return 0;
    }
    return value;
  }

  // A name with at most one prefix at `p`, which moves past it.
  Step qualified_name(const char*& p, QualifiedName& name) const {
    const char* begin = p;
    const char* colon = nullptr;
    if (p == end()) return more_needed();
    if (!is_name_start(*p)) return Step::kUnsupported;
    for (;; ++p) {
      if (p == end()) return more_needed();
      if (is_name_char(*p)) continue;
      if (*p != ':' || colon != nullptr) break;
      colon = p;
      if (end() - p < 2) return more_needed();
      if (!is_name_start(p[1])) return Step::kUnsupported;
    }
    if (static_cast<unsigned char>(*p) >= 0x80) return Step::kUnsupported;  // the name may go on beyond ASCII
    name.whole = {begin, static_cast<std::size_t>(p - begin)};
    if (colon == nullptr) {
      name.prefix = {};
      name.local = name.whole;
    } else {
      name.prefix = {begin, static_cast<std::size_t>(colon - begin)};
      name.local = {colon + 1, static_cast<std::size_t>(p - colon - 1)};
    }
    return Step::kDone;
  }

  // `="value"` or `='value'` after an attribute's name, with white space
  // around the '='; the resolved value goes to the tag's value store.
  Step attribute_value(const char*& p) {
    p = skip_whitespace(p);
    if (p == end()) return more_needed();
    if (*p != '=') return Step::kUnsupported;
    p = skip_whitespace(p + 1);
    if (p == end()) return more_needed();
    const char quote = *p;
    if (quote != '"' && quote != '\'') return Step::kUnsupported;
    ++p;
    for (;;) {
      const char* special = find_special(p, end(), quote, '<', '&');
      attribute_values_.append(p, special);
      p = special;
      if (p == end()) return more_needed();
      if (*p == quote) {
        ++p;
        return Step::kDone;
      }
      Step step = Step::kUnsupported;  // '<', a control character, a literal tab or line break
      if (*p == '&') {
        step = reference(p, attribute_values_);
      } else if (static_cast<unsigned char>(*p) >= 0x80) {
        step = character(p, attribute_values_);
      }
      if (step != Step::kDone) return step;
    }
  }

  // A start tag, read whole before anything of it is handed on.
  Step start_tag() {
    const char* p = cursor() + 1;
    QualifiedName name;
    if (const Step step = qualified_name(p, name); step != Step::kDone) return step;
    raw_attributes_.clear();
    attribute_values_.clear();
    bool empty_element = false;
    for (;;) {
      const char* after_space = skip_whitespace(p);
      const bool spaced = after_space != p;
      p = after_space;
      if (end() - p < 2) return more_needed();
      if (*p == '>') {
        ++p;
        break;
      }
      if (*p == '/') {
        if (p[1] != '>') return Step::kUnsupported;
        p += 2;
        empty_element = true;
        break;
      }
      if (!spaced || raw_attributes_.size() == kMostAttributes) return Step::kUnsupported;
      RawAttribute attribute{};
      if (const Step step = qualified_name(p, attribute.name); step != Step::kDone) return step;
      attribute.value_begin = attribute_values_.size();
      if (const Step step = attribute_value(p); step != Step::kDone) return step;
      attribute.value_size = attribute_values_.size() - attribute.value_begin;
      raw_attributes_.push_back(attribute);
    }
    // The whole tag is in hand: from here on nothing is read again.
    const std::size_t depth = open_elements_.size() + 1;
    if (begins_with_xml(name.whole) || !attributes_are_distinct() || !declare_namespaces(depth) ||
        !is_bound(name.prefix)) {
      return Step::kUnsupported;
    }
    attributes_.clear();
    for (const RawAttribute& attribute : raw_attributes_) {
      if (is_namespace_declaration(attribute.name)) continue;
      if (!is_bound(attribute.name.prefix)) return Step::kUnsupported;
      attributes_.push_back({attribute.name.local, value_of(attribute)});
    }
    consume_to(p);
    if (!flush_text()) return Step::kStopped;
    ++events_;
    handler_.start_element(name.local, attributes_);
    if (empty_element) {
      ++events_;
      handler_.end_element(name.local);
      drop_bindings_deeper_than(depth - 1);
    } else {
      open_elements_.emplace_back(name.whole);
    }
    return Step::kDone;
  }

  // An end tag, which must close the innermost open element.
  Step end_tag() {
    const char* p = cursor() + 2;
    QualifiedName name;
    if (const Step step = qualified_name(p, name); step != Step::kDone) return step;
    p = skip_whitespace(p);
    if (p == end()) return more_needed();
    if (*p != '>' || open_elements_.empty() || open_elements_.back() != name.whole) return Step::kUnsupported;
    consume_to(p + 1);
    if (!flush_text()) return Step::kStopped;
    ++events_;
    handler_.end_element(name.local);
    open_elements_.pop_back();
    drop_bindings_deeper_than(open_elements_.size());
    return Step::kDone;
  }

  std::string_view value_of(const RawAttribute& attribute) const {
    return std::string_view(attribute_values_).substr(attribute.value_begin, attribute.value_size);
  }

  static bool is_namespace_declaration(const QualifiedName& name) { return name.prefix == "xmlns"; }

  // No name twice, and no local name twice among the attributes that are not
  // declarations: two prefixes may stand for one namespace.
  bool attributes_are_distinct() const {
    for (std::size_t i = 0; i < raw_attributes_.size(); ++i) {
      const QualifiedName& name = raw_attributes_[i].name;
      for (std::size_t j = 0; j < i; ++j) {
        const QualifiedName& earlier = raw_attributes_[j].name;
        if (name.whole == earlier.whole) return false;
        if (!is_namespace_declaration(name) && !is_namespace_declaration(earlier) && name.local == earlier.local) {
          return false;
        }
      }
    }
    return true;
  }

  // Binds the prefixes that the tag declares. Other attribute names that begin
  // with "xml" (a default namespace among them), a declared prefix that does,
  // and a namespace that is empty, reserved, holds the separator of expanded
  // names or anything but printable ASCII are left to the general parser.
  bool declare_namespaces(std::size_t depth) {
    for (const RawAttribute& attribute : raw_attributes_) {
      const QualifiedName& name = attribute.name;
      if (!is_namespace_declaration(name)) {
        if (begins_with_xml(name.whole)) return false;
        continue;
      }
      const std::string_view uri = value_of(attribute);
      if (begins_with_xml(name.local) || uri.empty() || uri == kXmlNamespaceUri ||
          uri == kXmlnsNamespaceUri) {
        return false;
      }
      const bool printable = std::all_of(uri.begin(), uri.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > ' ' && byte < 0x7F && c != kNamespaceSeparator;
      });
      if (!printable) return false;
      bindings_.push_back({std::string(name.local), depth});
    }
    return true;
  }

  bool is_bound(std::string_view prefix) const {
    if (prefix.empty()) return true;
    return std::any_of(bindings_.begin(), bindings_.end(),
                       [&](const Binding& binding) { return binding.prefix == prefix; });
  }

  void drop_bindings_deeper_than(std::size_t depth) {
    while (!bindings_.empty() && bindings_.back().depth > depth) bindings_.pop_back();
  }

  // Hands the text gathered since the last tag on, unless it is white space
  // only. False when the handler asks to stop.
  bool flush_text() {
    if (pending_text_.empty()) return true;
    bool go_on = true;
    if (!is_xml_whitespace_only(pending_text_)) {
      ++events_;
      go_on = handler_.text(pending_text_);
    }
    pending_text_.clear();
    return go_on;
  }

  std::FILE* file_;
  XmlEventHandler& handler_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t cursor_ = 0;  // the first byte not read yet
  std::size_t end_ = 0;     // one past the last byte in the buffer
  bool at_end_of_file_ = false;
  Place place_ = Place::kProlog;
  std::uint64_t events_ = 0;
  std::string pending_text_;
  std::vector<std::string> open_elements_;  // qualified names, outermost first
  std::vector<Binding> bindings_;           // innermost last
  // The tag being read; reused from tag to tag.
  std::vector<RawAttribute> raw_attributes_;
  std::string attribute_values_;
  std::vector<XmlAttribute> attributes_;
};

}  // namespace

PlainReadEnd read_plain_xml_events(std::FILE* file, XmlEventHandler& handler, const XmlReadOptions& options) {
  return PlainReader(file, handler, options).read();
}

}  // namespace veldcast::xml
