// The one place that uses RapidJSON. Its SAX reader runs in iterative mode, so
// deep nesting costs heap, not stack. Its error codes are coarse, so each one is
// turned into an exact message and place by looking at the text around the
// offset it gives (json_lexer.h holds those rules).
#include "json/json_reader.h"

// RapidJSON 1.1.0's internal stack adds to its null pointer before its first
// allocation, which is harmless in practice but undefined; clang's UBSan stops
// there. Its stack alone is exempt from that one check.
#ifdef __clang__
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#include <rapidjson/internal/stack.h>
#pragma clang attribute pop
#endif
#include <rapidjson/error/error.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <set>

#include "base/ascii.h"
#include "json/json_lexer.h"

namespace veldcast::json {

namespace {

// Numbers come as their text and are converted here: the parser's own
// conversion of large or long numbers is not safe in this version.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag |
                                 rapidjson::kParseValidateEncodingFlag |
                                 rapidjson::kParseStopWhenDoneFlag |
                                 rapidjson::kParseNumbersAsStringsFlag;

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
// get wrong are rewritten (same length), with the end of each rewritten
// number in the copy mapped to its end in the original. The ends (in the
// original) of the numbers beyond a double's range are kept apart.
struct ParserInput {
  std::string rewritten;
  std::map<std::size_t, std::size_t> rewritten_ends;
  std::set<std::size_t> out_of_range_ends;

  static ParserInput prepare(std::string_view original) {
    ParserInput input;
    for (const JsonNumberRewrite& rewrite : find_numbers_to_rewrite(original)) {
      if (input.rewritten.empty()) input.rewritten.assign(original);
      std::copy(rewrite.replacement.begin(), rewrite.replacement.end(),
                input.rewritten.begin() + static_cast<std::ptrdiff_t>(rewrite.begin));
      const std::size_t number_length = rewrite.replacement.find(' ');
      if (number_length != std::string::npos) {
        input.rewritten_ends[rewrite.begin + number_length] = rewrite.end;
      }
      if (rewrite.out_of_range) input.out_of_range_ends.insert(rewrite.end);
    }
    return input;
  }

  std::size_t original_end(std::size_t end) const {
    const auto found = rewritten_ends.find(end);
    return found == rewritten_ends.end() ? end : found->second;
  }

  bool out_of_range(std::size_t original_end) const {
    return out_of_range_ends.contains(original_end);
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

// The value of a well-formed number token: an integer when it has no fraction
// or exponent and fits 64 bits (a negative one as signed), else a double; -0 is a
// double. None when it lies beyond the range of a double.
std::optional<JsonScalar> number_value(std::string_view token) {
  const char* const first = token.data();
  const char* const last = token.data() + token.size();
  if (token.find_first_of(".eE") == std::string_view::npos) {
    const bool negative = token.front() == '-';
    std::uint64_t magnitude = 0;
    if (std::from_chars(first + (negative ? 1 : 0), last, magnitude).ec == std::errc()) {
      constexpr std::uint64_t kMostNegative = std::uint64_t{1} << 63;
      if (!negative) return JsonScalar(magnitude);
      if (magnitude == kMostNegative) return JsonScalar(std::numeric_limits<std::int64_t>::min());
      if (magnitude != 0 && magnitude < kMostNegative) {
        return JsonScalar(-static_cast<std::int64_t>(magnitude));
      }
    }
  }
  double value = 0;
  const auto result = std::from_chars(first, last, value);
  if (result.ec == std::errc::result_out_of_range) return std::nullopt;
  return JsonScalar(value);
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
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    const std::size_t end = input_.original_end(stream_.Tell());
    // A number starting with 0 ends before a digit only when the 0 was a leading zero.
    if (end < original_.size() && is_ascii_digit(original_[end])) {
      return stop({"invalid number", end + 1});
    }
    if (input_.out_of_range(end)) return scalar(JsonNumberOutOfRange{}, end);
    const std::optional<JsonScalar> value = number_value(std::string_view(text, length));
    return scalar(value.value_or(JsonNumberOutOfRange{}), end);
  }
  // Numbers arrive as text only (kParseNumbersAsStringsFlag).
  bool Int(int) { return false; }
  bool Int64(std::int64_t) { return false; }
  bool Uint(unsigned) { return false; }
  bool Uint64(std::uint64_t) { return false; }
  bool Double(double) { return false; }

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
      if (is_ascii_lower(before)) return here("expected ident");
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
      return here(kNumberOutOfRange);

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

}  // namespace veldcast::json
