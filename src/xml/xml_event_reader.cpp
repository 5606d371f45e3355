#include "xml/xml_event_reader.h"

#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace veldcast::xml {

namespace {

constexpr int kChunkSize = 64 * 1024;

// The parser keeps an unfinished token (a start tag, a comment) and scans it
// again from its start with every chunk, which would make one huge token cost
// time quadratic in its length. A chunk is therefore at least as large as the
// unfinished token, up to this limit, so that the rescans add up to about twice
// the token's length.
constexpr int kLargestChunkSize = 256 * 1024 * 1024;

// Expanded names arrive as "namespace|local"; a name without namespace has no
// separator. The separator cannot occur in a local name.
constexpr char kNamespaceSeparator = '|';

constexpr std::string_view kNoRootElement = "Unexpected end of stream: no root element found";
constexpr std::string_view kInsideRootElement =
    "Unexpected end of stream: still inside the root element";
constexpr std::string_view kEntityDeclarationRefused = "entity declarations are not allowed";

std::string local_name_of(const XML_Char* expanded_name) {
  std::string_view name(expanded_name);
  const std::size_t separator = name.rfind(kNamespaceSeparator);
  if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
  return std::string(name);
}

bool is_xml_whitespace_only(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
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

}  // namespace

class XmlEventReader::Parser {
 public:
  explicit Parser(std::FILE* file)
      : file_(file), parser_(XML_ParserCreateNS(nullptr, kNamespaceSeparator)) {
    if (!parser_) {
      finish_with_error("1:1 out of memory");
      return;
    }
    XML_Parser parser = parser_.get();
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, on_start_element, on_end_element);
    XML_SetCharacterDataHandler(parser, on_character_data);
    XML_SetCdataSectionHandler(parser, on_start_cdata, on_end_cdata);
    XML_SetEntityDeclHandler(parser, on_entity_declaration);
    XML_SetSkippedEntityHandler(parser, on_skipped_entity);
    XML_SetNotStandaloneHandler(parser, on_not_standalone);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  }

  XmlEvent next() {
    while (events_.empty()) {
      if (finished_) return last_event_;
      parse_next_chunk();
    }
    XmlEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
  }

 private:
  void parse_next_chunk() {
    XML_Parser parser = parser_.get();
    void* buffer = XML_GetBuffer(parser, chunk_size_);
    if (buffer == nullptr) {
      finish_with_error(position() + " " + XML_ErrorString(XML_GetErrorCode(parser)));
      return;
    }
    const std::size_t length = std::fread(buffer, 1, static_cast<std::size_t>(chunk_size_), file_);
    if (std::ferror(file_)) {
      const int read_errno = errno;
      finish_with_error(position() + " " + system_message(read_errno));
      return;
    }
    const bool is_final = std::feof(file_) != 0;
    if (XML_ParseBuffer(parser, static_cast<int>(length), is_final) != XML_STATUS_OK) {
      finish_with_error(parse_error_description());
      return;
    }
    bytes_fed_ += length;
    chunk_size_ = next_chunk_size();
    if (is_final) {
      flush_text();
      XmlEvent end;
      end.kind = XmlEvent::Kind::kEndOfDocument;
      finish(std::move(end));
    }
  }

  int next_chunk_size() const {
    // Between calls the parser's index is the first byte it has not consumed.
    const XML_Index consumed = XML_GetCurrentByteIndex(parser_.get());
    const std::size_t unfinished = consumed < 0 ? 0 : bytes_fed_ - static_cast<std::size_t>(consumed);
    return static_cast<int>(std::clamp<std::size_t>(unfinished, kChunkSize, kLargestChunkSize));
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
    return std::to_string(XML_GetCurrentLineNumber(parser_.get())) + ":" +
           std::to_string(XML_GetCurrentColumnNumber(parser_.get()) + 1);
  }

  // Stops the parser from inside a handler; the current position is reported.
  void refuse(std::string_view message) {
    if (refusal_) return;
    refusal_ = position() + " " + std::string(message);
    XML_StopParser(parser_.get(), XML_FALSE);
  }

  void finish_with_error(std::string description) {
    // Text not yet followed by markup may be cut short; it goes with the rest.
    pending_text_.clear();
    XmlEvent error;
    error.kind = XmlEvent::Kind::kError;
    error.text = std::move(description);
    finish(std::move(error));
  }

  void finish(XmlEvent last) {
    events_.push_back(last);
    last_event_ = std::move(last);
    finished_ = true;
  }

  void flush_text() {
    if (!is_xml_whitespace_only(pending_text_)) {
      XmlEvent text;
      text.kind = XmlEvent::Kind::kText;
      text.text = std::move(pending_text_);
      events_.push_back(std::move(text));
    }
    pending_text_.clear();
  }

  // Once the parser is stopped, it may still report what it had in hand; the
  // refusal is the end of the sequence, so nothing more is taken.
  bool accepts_events() const { return !refusal_; }

  static Parser& self(void* user_data) { return *static_cast<Parser*>(user_data); }

  static void on_start_element(void* user_data, const XML_Char* name, const XML_Char** attributes) {
    Parser& parser = self(user_data);
    if (!parser.accepts_events()) return;
    parser.flush_text();
    parser.root_started_ = true;
    XmlEvent event;
    event.kind = XmlEvent::Kind::kStartElement;
    event.local_name = local_name_of(name);
    for (const XML_Char** attribute = attributes; *attribute != nullptr; attribute += 2) {
      event.attributes.push_back({local_name_of(attribute[0]), attribute[1]});
    }
    parser.events_.push_back(std::move(event));
  }

  static void on_end_element(void* user_data, const XML_Char* name) {
    Parser& parser = self(user_data);
    if (!parser.accepts_events()) return;
    parser.flush_text();
    XmlEvent event;
    event.kind = XmlEvent::Kind::kEndElement;
    event.local_name = local_name_of(name);
    parser.events_.push_back(std::move(event));
  }

  static void on_character_data(void* user_data, const XML_Char* data, int length) {
    Parser& parser = self(user_data);
    if (!parser.accepts_events() || parser.inside_cdata_) return;
    parser.pending_text_.append(data, static_cast<std::size_t>(length));
  }

  static void on_start_cdata(void* user_data) {
    Parser& parser = self(user_data);
    parser.flush_text();
    parser.inside_cdata_ = true;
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

  static int XMLCALL on_not_standalone(void*) { return XML_STATUS_ERROR; }

  std::FILE* file_;
  std::unique_ptr<XML_ParserStruct, ParserFree> parser_;
  int chunk_size_ = kChunkSize;
  std::size_t bytes_fed_ = 0;
  std::deque<XmlEvent> events_;
  std::string pending_text_;
  bool inside_cdata_ = false;
  bool root_started_ = false;
  std::optional<std::string> refusal_;
  bool finished_ = false;
  XmlEvent last_event_;
};

XmlEventReader::XmlEventReader(std::FILE* file) : parser_(std::make_unique<Parser>(file)) {}

XmlEventReader::~XmlEventReader() = default;

XmlEvent XmlEventReader::next() { return parser_->next(); }

}  // namespace veldcast::xml
