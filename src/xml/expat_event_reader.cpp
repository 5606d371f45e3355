#include "xml/expat_event_reader.h"

#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "xml/xml_text.h"

namespace veldcast::xml {

namespace {

// The parser keeps an unfinished token (a start tag, a comment) and scans it
// again from its start with every chunk, which would make one huge token cost
// time quadratic in its length. A chunk is therefore at least as large as the
// unfinished token, up to this limit, so that the rescans add up to about twice
// the token's length. No chunk is larger than this either.
constexpr int kLargestChunkSize = 256 * 1024 * 1024;

// Expanded names arrive as "namespace|local"; a name without namespace has no
// separator. The separator cannot occur in a local name.
constexpr char kNamespaceSeparator = '|';

constexpr std::string_view kNoRootElement = "Unexpected end of stream: no root element found";
constexpr std::string_view kInsideRootElement =
    "Unexpected end of stream: still inside the root element";
constexpr std::string_view kEntityDeclarationRefused = "entity declarations are not allowed";

// Positions in the input. expat 2.9 gives them in 64 bits and marks the
// older calls deprecated; earlier versions have only those.
struct InputContext {
  const char* buffer = nullptr;  // null where the parser keeps no input at hand
  std::int64_t offset = 0;       // of the current position in `buffer`
  std::uint64_t size = 0;
};

#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 9)
std::int64_t current_byte_index(XML_Parser parser) { return XML_GetCurrentByteIndex64(parser); }
std::uint64_t current_line(XML_Parser parser) { return XML_GetCurrentLineNumber64(parser); }
std::uint64_t current_column(XML_Parser parser) { return XML_GetCurrentColumnNumber64(parser); }
std::uint64_t current_byte_count(XML_Parser parser) { return XML_GetCurrentByteCount64(parser); }
InputContext input_context(XML_Parser parser) {
  InputContext context;
  context.buffer = XML_GetInputContext64(parser, &context.offset, &context.size);
  return context;
}
#else
std::int64_t current_byte_index(XML_Parser parser) { return XML_GetCurrentByteIndex(parser); }
std::uint64_t current_line(XML_Parser parser) { return XML_GetCurrentLineNumber(parser); }
std::uint64_t current_column(XML_Parser parser) { return XML_GetCurrentColumnNumber(parser); }
std::uint64_t current_byte_count(XML_Parser parser) {
  const int count = XML_GetCurrentByteCount(parser);
  return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}
InputContext input_context(XML_Parser parser) {
  int offset = 0;
  int size = 0;
  const char* buffer = XML_GetInputContext(parser, &offset, &size);
  return {buffer, offset, size < 0 ? 0 : static_cast<std::uint64_t>(size)};
}
#endif

// The bytes of the current event, where the parser keeps its input at hand (a
// parser built with context bytes, inside a handler); empty otherwise.
std::string_view current_event_bytes(XML_Parser parser) {
  const InputContext context = input_context(parser);
  const std::uint64_t length = current_byte_count(parser);
  if (context.buffer == nullptr || length == 0 || context.offset < 0) return {};
  const auto start = static_cast<std::uint64_t>(context.offset);
  if (start > context.size || length > context.size - start) return {};
  return {context.buffer + start, static_cast<std::size_t>(length)};
}

std::string_view local_name_of(const XML_Char* expanded_name) {
  const std::size_t length = std::strlen(expanded_name);
  const void* separator = memrchr(expanded_name, kNamespaceSeparator, length);
  if (separator == nullptr) return {expanded_name, length};
  const char* local = static_cast<const char*>(separator) + 1;
  return {local, static_cast<std::size_t>(expanded_name + length - local)};
}

// Whether the start tag `tag`, as it stands in the input, refers to an entity
// other than the five predefined ones in an attribute value ('&' stands
// nowhere else in a tag). The tag is in the document's encoding: UTF-16 in
// either byte order when its '<' is two bytes wide, else ASCII-compatible.
bool refers_to_undefined_entity(std::string_view tag) {
  std::size_t unit = 1;
  std::size_t low = 0;  // where the low byte of a unit lies
  if (tag.size() >= 2 && tag[0] == '<' && tag[1] == '\0') {
    unit = 2;
  } else if (tag.size() >= 2 && tag[0] == '\0' && tag[1] == '<') {
    unit = 2;
    low = 1;
  }
  // A unit as a byte: an ASCII character, or '\x80' for any other.
  auto at = [&](std::size_t i) {
    const auto value = static_cast<unsigned char>(tag[i + low]);
    if (unit == 2 && tag[i + 1 - low] != '\0') return '\x80';
    return value < 0x80 ? static_cast<char>(value) : '\x80';
  };
  for (std::size_t i = 0; i + unit <= tag.size(); i += unit) {
    if (at(i) != '&') continue;
    std::string name;
    for (i += unit; i + unit <= tag.size() && at(i) != ';'; i += unit) name += at(i);
    if (name.starts_with('#')) continue;
    if (name != "amp" && name != "lt" && name != "gt" && name != "quot" && name != "apos") return true;
  }
  return false;
}

// Errors that mean the input ended before the document was complete.
bool is_end_of_input_error(XML_Error code) {
  switch (code) {
    case XML_ERROR_NO_ELEMENTS:
    case XML_ERROR_UNCLOSED_TOKEN:
    case XML_ERROR_PARTIAL_CHAR:
    case XML_ERROR_UNCLOSED_CDATA_SECTION:
      return true;
    default:
      return false;
  }
}

struct ParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// One pass of the parser over a file, handing the events on as they come.
class Reader {
 public:
  Reader(std::FILE* file, XmlEventHandler& handler, const XmlReadOptions& options)
      : file_(file),
        handler_(handler),
        parser_(XML_ParserCreateNS(nullptr, kNamespaceSeparator)),
        smallest_chunk_size_(static_cast<int>(std::clamp<std::size_t>(options.chunk_size, 1, kLargestChunkSize))),
        chunk_size_(smallest_chunk_size_) {}

  XmlReadEnd read() {
    if (!parser_) return error("1:1 out of memory");
    XML_Parser parser = parser_.get();
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, on_start_element, on_end_element);
    XML_SetCharacterDataHandler(parser, on_character_data);
    XML_SetCdataSectionHandler(parser, on_start_cdata, on_end_cdata);
    XML_SetEntityDeclHandler(parser, on_entity_declaration);
    XML_SetSkippedEntityHandler(parser, on_skipped_entity);
    XML_SetStartDoctypeDeclHandler(parser, on_start_doctype);
    // The external subset of a document type declaration is never read, as by
    // any reader that does not validate: nothing but the file is ever opened.
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    for (;;) {
      void* buffer = XML_GetBuffer(parser, chunk_size_);
      if (buffer == nullptr) return error(position() + " " + XML_ErrorString(XML_GetErrorCode(parser)));
      const std::size_t length = std::fread(buffer, 1, static_cast<std::size_t>(chunk_size_), file_);
      if (std::ferror(file_)) {
        const int read_errno = errno;
        return error(position() + " " + system_message(read_errno));
      }
      const bool is_final = std::feof(file_) != 0;
      if (XML_ParseBuffer(parser, static_cast<int>(length), is_final) != XML_STATUS_OK) {
        if (stopped_by_handler_) return {XmlReadEnd::Kind::kStopped, {}};
        XmlReadEnd end = error(parse_error_description());
        end.input_was_empty = bytes_fed_ == 0 && length == 0;
        return end;
      }
      // Whatever text is still pending lies after the root element: whitespace.
      if (is_final) return {XmlReadEnd::Kind::kEndOfDocument, {}};
      bytes_fed_ += length;
      chunk_size_ = next_chunk_size();
    }
  }

 private:
  static XmlReadEnd error(std::string description) {
    return {XmlReadEnd::Kind::kError, std::move(description)};
  }

  int next_chunk_size() const {
    // Between calls the parser's index is the first byte it has not consumed.
    const std::int64_t consumed = current_byte_index(parser_.get());
    const std::size_t unfinished = consumed < 0 ? 0 : bytes_fed_ - static_cast<std::size_t>(consumed);
    return static_cast<int>(
        std::clamp<std::size_t>(unfinished, static_cast<std::size_t>(smallest_chunk_size_), kLargestChunkSize));
  }

  std::string parse_error_description() {
    if (refusal_) return *refusal_;
    const XML_Error code = XML_GetErrorCode(parser_.get());
    if (is_end_of_input_error(code)) {
      return position() + " " + std::string(root_started_ ? kInsideRootElement : kNoRootElement);
    }
    return position() + " " + XML_ErrorString(code);
  }

  // The parser's current position as "LINE:COLUMN", both counted from 1.
  std::string position() const {
    if (!parser_) return "1:1";
    return std::to_string(current_line(parser_.get())) + ":" +
           std::to_string(current_column(parser_.get()) + 1);
  }

  // Stops the parser from inside a handler; the current position is reported.
  void refuse(std::string_view message) {
    if (refusal_) return;
    refusal_ = position() + " " + std::string(message);
    XML_StopParser(parser_.get(), XML_FALSE);
  }

  // Hands the text gathered since the last markup on, unless it is whitespace only.
  void flush_text() {
    if (pending_text_.empty()) return;
    if (!is_xml_whitespace_only(pending_text_) && !handler_.text(pending_text_)) {
      stopped_by_handler_ = true;
      XML_StopParser(parser_.get(), XML_FALSE);
    }
    pending_text_.clear();
  }

  // Once the parser is stopped, it may still report what it had in hand; the
  // stop is the end of the sequence, so nothing more is taken.
  bool accepts_events() const { return !refusal_ && !stopped_by_handler_; }

  static Reader& self(void* user_data) { return *static_cast<Reader*>(user_data); }

  static void on_start_element(void* user_data, const XML_Char* name, const XML_Char** attributes) {
    Reader& reader = self(user_data);
    if (!reader.accepts_events()) return;
    reader.flush_text();
    if (!reader.accepts_events()) return;
    reader.root_started_ = true;
    if (reader.doctype_declared_ && reader.start_tag_refers_to_undefined_entity()) {
      reader.refuse(XML_ErrorString(XML_ERROR_UNDEFINED_ENTITY));
      return;
    }
    reader.attributes_.clear();
    for (const XML_Char** pair = attributes; *pair != nullptr; pair += 2) {
      reader.attributes_.push_back({local_name_of(pair[0]), pair[1]});
    }
    reader.handler_.start_element(local_name_of(name), reader.attributes_);
  }

  static void on_end_element(void* user_data, const XML_Char* name) {
    Reader& reader = self(user_data);
    if (!reader.accepts_events()) return;
    reader.flush_text();
    if (!reader.accepts_events()) return;
    reader.handler_.end_element(local_name_of(name));
  }

  static void on_character_data(void* user_data, const XML_Char* data, int length) {
    Reader& reader = self(user_data);
    if (!reader.accepts_events() || reader.inside_cdata_) return;
    reader.pending_text_.append(data, static_cast<std::size_t>(length));
  }

  static void on_start_cdata(void* user_data) {
    Reader& reader = self(user_data);
    if (!reader.accepts_events()) return;
    reader.flush_text();
    reader.inside_cdata_ = true;
  }

  static void on_end_cdata(void* user_data) { self(user_data).inside_cdata_ = false; }

  static void on_entity_declaration(void* user_data, const XML_Char*, int, const XML_Char*, int,
                                    const XML_Char*, const XML_Char*, const XML_Char*,
                                    const XML_Char*) {
    self(user_data).refuse(kEntityDeclarationRefused);
  }

  // Reached only for a reference the parser could not check against any
  // declaration; such a reference is an error like any undefined entity.
  static void on_skipped_entity(void* user_data, const XML_Char*, int) {
    self(user_data).refuse(XML_ErrorString(XML_ERROR_UNDEFINED_ENTITY));
  }

  // A document type declaration lets the parser assume that an entity it does
  // not know is declared where it does not look. In content it reports such a
  // reference as skipped; in an attribute value it drops it without a word,
  // so the start tags are checked here.
  static void on_start_doctype(void* user_data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    self(user_data).doctype_declared_ = true;
  }

  bool start_tag_refers_to_undefined_entity() const {
    // A parser built without context bytes has no input at hand to check.
    const std::string_view start_tag = current_event_bytes(parser_.get());
    return !start_tag.empty() && refers_to_undefined_entity(start_tag);
  }

  std::FILE* file_;
  XmlEventHandler& handler_;
  std::unique_ptr<XML_ParserStruct, ParserFree> parser_;
  const int smallest_chunk_size_;
  int chunk_size_;
  std::size_t bytes_fed_ = 0;
  std::string pending_text_;  // reused: it keeps its capacity from text to text
  std::vector<XmlAttribute> attributes_;  // those of the current start tag; reused
  bool inside_cdata_ = false;
  bool root_started_ = false;
  bool doctype_declared_ = false;
  bool stopped_by_handler_ = false;
  std::optional<std::string> refusal_;
};

}  // namespace

XmlReadEnd read_expat_xml_events(std::FILE* file, XmlEventHandler& handler, const XmlReadOptions& options) {
  return Reader(file, handler, options).read();
}

}  // namespace veldcast::xml
