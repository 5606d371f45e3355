#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace veldcast {

// Which step of an HTTP request failed. It names the error in its debug
// rendering, `Error(Connect("message"))`.
enum class HttpErrorKind {
  kBuilder,   // the request cannot be made: a bad address, a scheme other than http(s)
  kConnect,   // name resolution or connecting failed
  kTls,       // the TLS handshake failed or the server's certificate is not trusted
  kTimeout,   // a time limit ran out
  kRedirect,  // too many redirects, or a redirect to an address that cannot be followed
  kRequest,   // sending the request or receiving the response head failed
  kProtocol,  // the server's response is malformed
  kBody,      // reading the response body failed
};

// The one error value of the program. Every fallible operation returns
// std::expected<T, Error>. An error holds the fields of what went wrong and is
// made only by the factories below; it is rendered in one place, two ways:
//   display(): a message for people (used in log lines, such as those about
//              failed writes, and inside other errors' messages);
//   debug():   a structured form naming the error and its fields (used in the
//              WARN line that ends the walk and in the final "Error: " line).
// Each factory's comment gives both texts; "…" there stands for a text quoted
// by quote_literal.
class Error {
 public:
  // What failed. The walk over the archive decides by it how it ended.
  enum class Kind {
    kIo,             // a system call failed
    kHttp,           // the HTTP client could not complete a request
    kDecode,         // an archive record body is not a valid record
    kRefusedRecord,  // an archive record request refused by an error status, its body no record
    kFutureEpisode,  // an archive record dated after the current time
    kRepeatedEpisode,  // the archive answered with the episode it had just given
    kDamagedFeed,    // the earlier feed could not be read to its end
    kNoResumePoint,  // the earlier feed's last item names no episode to resume after
    kEpisodeLink,    // an archive record whose link does not name the episode asked for
    kParse,          // a date or number text that does not parse
    kXml,            // the XML writer refused an event
  };

  // kIo, a failed system call: display "CONTEXT: strerror",
  // debug `Os { context: "CONTEXT", code: N, message: "strerror" }`.
  static Error io(std::string_view context, int errno_value);
  // kIo, a failed system call of the feed output, whose log lines name the feed
  // themselves: display "strerror" alone, debug as io().
  static Error feed_output(std::string_view step, int errno_value);
  // kIo, the feed output's directory refused the temporary file that replaces
  // the feed: display "strerror: the feed is replaced through a temporary file
  // in its directory "DIRECTORY", which must be writable", debug as io().
  static Error feed_directory_not_writable(std::string_view step, int errno_value,
                                           std::string_view directory);

  // kHttp, the HTTP client's error: display "MESSAGE", debug `Error(Kind("MESSAGE"))`
  // with the kind's name (Builder, Connect, Tls, Timeout, Redirect, Request,
  // Protocol, Body).
  static Error http(HttpErrorKind kind, std::string message);

  // kDecode, a body that is not an archive record: display "MESSAGE at line L
  // column C", debug `Error(Json(Error("MESSAGE", line: L, column: C)))`, in the
  // form of an HTTP client's error about the body's JSON.
  static Error record_decode(std::string message, std::size_t line, std::size_t column);

  // kRefusedRecord, an archive record request answered with the error status
  // `status` and a body that is not a record, whose decode error is
  // `decode_error`: display and debug those of `decode_error`, so that the
  // line that ends the walk reads as for any body that is not a record;
  // http_status() gives `status`.
  static Error refused_record(long status, const Error& decode_error);

  // kFutureEpisode, an archive record dated after the current time: display
  // "DETAILS", debug `FutureEpisodeError { details: "DETAILS" }`.
  static Error future_episode(std::string details);
  // kRepeatedEpisode: display "The archive repeated the previous episode",
  // debug `RepeatedEpisodeError { details: "The archive repeated the previous episode" }`.
  static Error repeated_episode();
  // kEpisodeLink, a record whose items would link to `link`, which does not
  // name `episode`: display "its link "LINK" does not name episode N, so a
  // feed holding it could not be resumed", debug
  // `EpisodeLinkError { episode: N, link: "LINK", details: "The record's link ..." }`.
  static Error episode_link(std::uint32_t episode, std::string link);

  // kDamagedFeed, an earlier feed that the reader could not take to its end;
  // `reader_error` is the reader's "LINE:COLUMN MESSAGE". Display "The earlier
  // feed could not be read whole (READER_ERROR) and was left as it was; move it
  // away to start a new feed", debug `DamagedFeedError { details: "…" }` of that text.
  static Error damaged_feed(std::string_view reader_error);
  // kNoResumePoint, an earlier feed whose last item links to `link`, which
  // names no episode; `expected` is the form of link that would: display
  // "The last item of the earlier feed links to "LINK", not to EXPECTED; correct
  // that link, or move the feed away to start a new feed", debug
  // `NoResumePointError { link: "LINK", expected: "EXPECTED", details: "…" }`.
  static Error no_resume_point(std::string link, std::string expected);

  // kParse errors: display "MESSAGE", debug `TAG("MESSAGE")` with the tag of
  // the parser that failed.
  static Error date_format(std::string message);    // Format: an instant that cannot be written
  static Error date_parse(std::string message);     // ParseError: a date text
  static Error integer_parse(std::string message);  // ParseIntError: a number text
  static Error regex(std::string message);          // RegexError: the regular expression library
  // kXml, an event the XML writer refused: display "MESSAGE", debug `Xml("MESSAGE")`.
  static Error xml(std::string message);

  Kind kind() const { return kind_; }
  // The status code of a kRefusedRecord error; 0 for every other.
  long http_status() const;
  std::string display() const;
  std::string debug() const;

 private:
  struct Texts {
    std::string display;
    std::string debug;
  };

  // The fields of each form of error; each renders both of its texts.
  struct Tagged {
    std::string_view tag;  // a name of static storage, chosen by the factory
    std::string message;
    Texts render() const;
  };
  struct SystemCall {
    std::string context;
    int errno_value = 0;
    Texts render() const;
  };
  struct FeedOutput {
    std::string step;
    int errno_value = 0;
    std::string unwritable_directory;  // empty unless the directory is at fault
    Texts render() const;
  };
  struct Http {
    HttpErrorKind kind;
    std::string message;
    Texts render() const;
  };
  struct RecordDecode {
    std::string message;
    std::size_t line = 0;
    std::size_t column = 0;
    Texts render() const;
  };
  struct Details {
    std::string_view name;  // a name of static storage, chosen by the factory
    std::string details;
    Texts render() const;
  };
  struct EpisodeLink {
    std::uint32_t episode = 0;
    std::string link;
    Texts render() const;
  };
  struct NoResumePoint {
    std::string link;
    std::string expected;
    Texts render() const;
  };
  struct RefusedRecord {
    long status = 0;
    Texts decode_texts;  // those of the body's decode error
    Texts render() const { return decode_texts; }
  };
  using Fields = std::variant<Tagged, SystemCall, FeedOutput, Http, RecordDecode, Details, EpisodeLink,
                              NoResumePoint, RefusedRecord>;

  Error(Kind kind, Fields fields) : kind_(kind), fields_(std::move(fields)) {}
  Texts render() const;

  Kind kind_;
  Fields fields_;
};

// `text` in double quotes with quotes, backslashes and control characters escaped
// as in a string literal (\", \\, \n, \r, \t, \0, other controls as \u{XX}).
std::string quote_literal(std::string_view text);

// The system's description of an errno value.
std::string system_message(int errno_value);

}  // namespace veldcast
