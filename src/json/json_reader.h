#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace veldcast::json {

// A well-formed number beyond the range of a double (1e400): its syntax has
// been checked, it has no value. A handler that needs the value refuses it
// with kNumberOutOfRange; one that throws the value away may go on.
struct JsonNumberOutOfRange {};
inline constexpr const char kNumberOutOfRange[] = "number out of range";

// A JSON scalar as the reader delivers it: null, a boolean, an integer (unsigned
// when not negative, signed when negative, as long as it fits 64 bits), any other
// number as a double (never infinite) or, beyond a double's range, as
// JsonNumberOutOfRange, or a string with its escapes resolved.
using JsonScalar = std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double,
                                std::string_view, JsonNumberOutOfRange>;

enum class JsonContainer { kObject, kArray };

// What a handler wants after an event.
class JsonReply {
 public:
  enum class Kind { kProceed, kFail, kCloseArray };

  static JsonReply proceed() { return JsonReply(Kind::kProceed, {}); }
  // Stop reading; `message` is reported where the event happened: before the
  // bracket of an opening, after the bracket of a closing, after a key or scalar.
  static JsonReply fail(std::string message) { return JsonReply(Kind::kFail, std::move(message)); }
  // The array being read has all its elements: only its closing bracket may follow.
  static JsonReply close_array() { return JsonReply(Kind::kCloseArray, {}); }

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }

 private:
  JsonReply(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind_;
  std::string message_;
};

// Receives the values of one document in the order they appear. Containers of
// any depth are delivered as events, so a handler keeps its own depth. Keys come
// only inside objects, each before its value.
class JsonEvents {
 public:
  virtual ~JsonEvents() = default;
  virtual JsonReply on_open(JsonContainer container) = 0;
  virtual JsonReply on_close(JsonContainer container) = 0;
  virtual JsonReply on_key(std::string_view key) = 0;
  virtual JsonReply on_scalar(const JsonScalar& value) = 0;
};

// Where and why a document was refused. `line` counts from 1; `column` is the
// number of bytes of that line read when the reader stopped.
struct JsonError {
  std::string message;
  std::size_t line = 1;
  std::size_t column = 0;
};

// Reads `text` as one JSON document, optionally surrounded by whitespace (space,
// tab, line feed, carriage return), and passes its values to `events`. Strings
// must be UTF-8. Nesting depth is limited by memory only. Returns the first error,
// from the text or from a handler's reply; nothing is read after it.
std::optional<JsonError> read_json(std::string_view text, JsonEvents& events);

}  // namespace veldcast::json
