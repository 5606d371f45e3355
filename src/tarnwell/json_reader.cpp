// The one place that uses RapidJSON. Its SAX reader runs in iterative mode, so
// deep nesting costs heap, not stack. Its error codes are coarse, so each one is
// turned into an exact message and place by looking at the text around the
// offset it gives (json_lexer.h holds those rules).
#include "tarnwell/json_reader.h"

#include <rapidjson/error/error.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "tarnwell/json_lexer.h"

namespace veldcast::tarnwell {

namespace {

constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag |
                                 rapidjson::kParseValidateEncodingFlag |
                                 rapidjson::kParseStopWhenDoneFlag |
                                 rapidjson::kParseFullPrecisionFlag;

// A read-only stream over text that may hold NUL bytes: Peek() gives '\0' at
// the end, which the parser takes as the end; a NUL inside the text is told
// apart afterwards by its offset. No copy optimisation, so that the position
// seen by the handler is always current.
class TextStream {
 public:
  using Ch = char;

  explicit TextStream(std::string_view text) : text_(text) {}

  Ch Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  Ch Take() { return at_ < text_.size() ? text_[at_++] : '\0'; }
  std::size_t Tell() const { return at_; }

  // Writing is never used: the parser copies strings to its own stack.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// The text the parser reads: the original, or a copy in which numbers it would
// wrongly refuse are rewritten (same length), with the end of each rewritten
// number in the copy mapped to its end in the original.
struct ParserInput {
  std::string rewritten;
  std::map<std::size_t, std::size_t> rewritten_ends;

  static ParserInput prepare(std::string_view original) {
    ParserInput input;
    for (const JsonNumberRewrite& rewrite : find_numbers_to_rewrite(original)) {
      if (input.rewritten.empty()) input.rewritten.assign(original);
      input.rewritten.replace(rewrite.begin, rewrite.end - rewrite.begin, rewrite.replacement);
      const std::size_t number_length = rewrite.replacement.find(' ');
      if (number_length != std::string::npos) {
        input.rewritten_ends[rewrite.begin + number_length] = rewrite.end;
      }
    }
    return input;
  }

  std::size_t original_end(std::size_t end) const {
    const auto found = rewritten_ends.find(end);
    return found == rewritten_ends.end() ? end : found->second;
  }
};

// Whether decoded UTF-8 holds a UTF-16 surrogate, which only a lone \uDC00-\uDFFF
// escape can put there: the parser lets that through, the rules do not.
bool holds_surrogate(std::string_view decoded) {
  for (std::size_t i = 0; i + 1 < decoded.size(); ++i) {
    if (static_cast<unsigned char>(decoded[i]) == 0xED &&
        static_cast<unsigned char>(decoded[i + 1]) >= 0xA0) {
      return true;
    }
  }
  return false;
}

// RapidJSON's SAX handler: passes events on with their positions in the original
// text and keeps the first error.
class EventAdapter {
 public:
  EventAdapter(std::string_view original, const ParserInput& input, const TextStream& stream,
               JsonEvents& events)
      : original_(original), input_(input), stream_(stream), events_(events) {}

  bool Null() { return scalar(nullptr, stream_.Tell()); }
  bool Bool(bool value) { return scalar(value, stream_.Tell()); }
  // The parser gives -0 as the integer 0; it is a floating-point zero.
  bool Int(int value) { return value == 0 ? number(-0.0) : number(std::int64_t{value}); }
  bool Int64(std::int64_t value) { return value == 0 ? number(-0.0) : number(value); }
  bool Uint(unsigned value) { return number(std::uint64_t{value}); }
  bool Uint64(std::uint64_t value) { return number(value); }
  bool Double(double value) { return number(value); }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }

  bool String(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view value(text, length);
    if (!checked_string(value)) return false;
    return scalar(value, stream_.Tell());
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view key(text, length);
    if (!checked_string(key)) return false;
    return answer(events_.on_key(key), stream_.Tell());
  }
  bool StartObject() { return answer(events_.on_open(JsonContainer::kObject), stream_.Tell()); }
  bool EndObject(rapidjson::SizeType) {
    return answer(events_.on_close(JsonContainer::kObject), stream_.Tell() + 1);
  }
  bool StartArray() { return answer(events_.on_open(JsonContainer::kArray), stream_.Tell()); }
  bool EndArray(rapidjson::SizeType) {
    return answer(events_.on_close(JsonContainer::kArray), stream_.Tell() + 1);
  }

  const std::optional<JsonSyntaxError>& error() const { return error_; }

 private:
  template <typename Number>
  bool number(Number value) {
    const std::size_t end = input_.original_end(stream_.Tell());
    // A number starting with 0 ends before a digit only when the 0 was a leading zero.
    if (end < original_.size() && original_[end] >= '0' && original_[end] <= '9') {
      return stop({"invalid number", end + 1});
    }
    if constexpr (std::is_same_v<Number, double>) {
      if (!std::isfinite(value)) return stop({"number out of range", end});
    }
    return scalar(value, end);
  }

  bool scalar(const JsonScalar& value, std::size_t end) {
    return answer(events_.on_scalar(value), end);
  }

  // A string the parser accepted, checked for the lone surrogate escapes it lets through.
  bool checked_string(std::string_view decoded) {
    if (!holds_surrogate(decoded)) return true;
    const std::size_t closing_quote = stream_.Tell() - 1;
    const std::size_t quote = find_string_start(original_, closing_quote);
    return stop(check_string(original_, quote)
                    .value_or(JsonSyntaxError{"lone leading surrogate in hex escape",
                                              stream_.Tell()}));
  }

  bool answer(const JsonReply& reply, std::size_t position) {
    switch (reply.kind()) {
      case JsonReply::Kind::kProceed:
        return true;
      case JsonReply::Kind::kFail:
        return stop({reply.message(), position});
      case JsonReply::Kind::kCloseArray:
        if (auto error = check_array_end(original_, position)) return stop(std::move(*error));
        return true;
    }
    return true;
  }

  bool stop(JsonSyntaxError error) {
    error_ = std::move(error);
    return false;
  }

  std::string_view original_;
  const ParserInput& input_;
  const TextStream& stream_;
  JsonEvents& events_;
  std::optional<JsonSyntaxError> error_;
};

// The exact error for one of the parser's, which stopped at `offset` (the byte it
// refused, or the end of the text). A NUL byte looks like the end to the parser,
// so "EOF" messages are given only at the real end.
JsonSyntaxError exact_error(std::string_view text, rapidjson::ParseErrorCode code,
                            std::size_t offset) {
  const std::size_t size = text.size();
  const bool at_end = offset >= size;
  const auto here = [&](const char* message) { return JsonSyntaxError{message, offset + 1}; };
  const auto at_eof = [&](const char* message) { return JsonSyntaxError{message, size}; };
  const char before = offset > 0 && offset <= size ? text[offset - 1] : '\0';

  switch (code) {
    case rapidjson::kParseErrorDocumentEmpty:
      // A body of whitespace only is reported at its very start.
      return at_end ? JsonSyntaxError{"EOF while parsing a value", 0} : here("expected value");

    case rapidjson::kParseErrorValueInvalid:
      // No value could start here: after '[', ',', ':' or at the top; or inside
      // a misspelt true/false/null; or after a minus sign.
      if (at_end) {
        return at_eof(previous_token_byte(text, offset) == '[' ? "EOF while parsing a list"
                                                               : "EOF while parsing a value");
      }
      if (text[offset] == ']' && previous_token_byte(text, offset) == ',') {
        return here("trailing comma");
      }
      if (before >= 'a' && before <= 'z') return here("expected ident");
      if (before == '-') return here("invalid number");
      return here("expected value");

    case rapidjson::kParseErrorObjectMissName:
      if (at_end) {
        return at_eof(previous_token_byte(text, offset) == ',' ? "EOF while parsing a value"
                                                               : "EOF while parsing an object");
      }
      return here(text[offset] == '}' ? "trailing comma" : "key must be a string");

    case rapidjson::kParseErrorObjectMissColon:
      return at_end ? at_eof("EOF while parsing an object") : here("expected `:`");

    case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket:
      return at_end ? at_eof("EOF while parsing an object") : here("expected `,` or `}`");

    case rapidjson::kParseErrorArrayMissCommaOrSquareBracket:
      return at_end ? at_eof("EOF while parsing a list") : here("expected `,` or `]`");

    case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex:
    case rapidjson::kParseErrorStringUnicodeSurrogateInvalid:
    case rapidjson::kParseErrorStringEscapeInvalid:
    case rapidjson::kParseErrorStringMissQuotationMark:
    case rapidjson::kParseErrorStringInvalidEncoding:
      // Read the whole string again by the rules: its first error in order wins,
      // except that UTF-8 is judged only once the string has closed.
      if (auto error = check_string(text, find_string_start(text, std::min(offset, size)))) {
        return *error;
      }
      return here("invalid unicode code point");

    case rapidjson::kParseErrorNumberTooBig:
      if (auto error = scan_number(text, offset).error) return *error;
      return here("number out of range");

    case rapidjson::kParseErrorNumberMissFraction:
    case rapidjson::kParseErrorNumberMissExponent:
      return at_end ? at_eof("EOF while parsing a value") : here("invalid number");

    default:
      return at_end ? at_eof("EOF while parsing a value") : here("expected value");
  }
}

JsonError located(std::string_view text, const JsonSyntaxError& error) {
  const std::size_t offset = std::min(error.offset, text.size());
  const std::string_view read = text.substr(0, offset);
  const std::size_t last_newline = read.rfind('\n');
  const std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
  const auto lines = std::count(read.begin(), read.end(), '\n');
  return JsonError{error.message, static_cast<std::size_t>(lines) + 1, offset - line_start};
}

}  // namespace

std::optional<JsonError> read_json(std::string_view text, JsonEvents& events) {
  const ParserInput input = ParserInput::prepare(text);
  TextStream stream(input.rewritten.empty() ? text : std::string_view(input.rewritten));
  EventAdapter adapter(text, input, stream, events);

  rapidjson::Reader reader;
  const rapidjson::ParseResult result = reader.Parse<kParseFlags>(stream, adapter);
  if (adapter.error()) return located(text, *adapter.error());
  if (result.IsError()) return located(text, exact_error(text, result.Code(), result.Offset()));

  const std::size_t rest = skip_json_whitespace(text, stream.Tell());
  if (rest < text.size()) return located(text, {"trailing characters", rest + 1});
  return std::nullopt;
}

}  // namespace veldcast::tarnwell
