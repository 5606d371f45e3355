#pragma once

#include <string>
#include <string_view>

namespace veldcast {

// The one error value of the program. Every fallible operation returns
// std::expected<T, Error>. An error carries two renderings, fixed when it is made
// by the module that knows its kind:
//   display(): a message for people (used in log lines about failed writes);
//   debug():   a structured form naming the kind and its fields (used in the WARN
//              line that ends the walk and in the final "Error: " line).
class Error {
 public:
  enum class Kind {
    kIo,             // a system call failed
    kHttp,           // the HTTP client could not complete a request
    kDecode,         // an archive record body is not a valid record
    kFutureEpisode,  // an archive record dated after the current time
    kRepeatedEpisode,  // the archive answered with the episode it had just given
    kDamagedFeed,    // the earlier feed could not be read to its end
    kNoResumePoint,  // the earlier feed's last item names no episode to resume after
    kEpisodeLink,    // an archive record whose link does not name the episode asked for
    kParse,          // a date or number text that does not parse
    kXml,            // the XML writer refused an event
  };

  Error(Kind kind, std::string display, std::string debug)
      : kind_(kind), display_(std::move(display)), debug_(std::move(debug)) {}

  Kind kind() const { return kind_; }
  const std::string& display() const { return display_; }
  const std::string& debug() const { return debug_; }

 private:
  Kind kind_;
  std::string display_;
  std::string debug_;
};

// `text` in double quotes with quotes, backslashes and control characters escaped
// as in a string literal (\", \\, \n, \r, \t, \0, other controls as \u{XX}).
std::string quote_literal(std::string_view text);

// An error of one message: display "message", debug `TAG("message")` with the
// message quoted as a string literal.
Error tagged_error(Error::Kind kind, std::string_view tag, std::string message);

// An error for a failed system call: display "CONTEXT: strerror",
// debug `Os { context: "CONTEXT", code: N, message: "strerror" }`.
Error io_error(std::string_view context, int errno_value);

// The system's description of an errno value.
std::string system_message(int errno_value);

}  // namespace veldcast
