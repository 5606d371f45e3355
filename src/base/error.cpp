/*
 * Turns each failure into a kind plus one alternative of a variant, and later turns that
 * alternative into two texts. The factories mostly store raw fields; the wording is put together
 * when display() or debug() is called, both of which go through Error::render() and the render()
 * of the alternative held. The shared helpers above the factories quote texts and build the nested
 * debug forms, so a change to one of them changes the debug text of several forms at once.
 */
#include "base/error.h"

#include <cstdio>
#include <cstring>

namespace veldcast {
namespace {

constexpr std::string_view kRepeatedEpisodeDetails = "The archive repeated the previous episode";
// Appears in the debug text only; the display text words the same reason separately, with the link
// and number filled in, so the two need changing together.
constexpr std::string_view kEpisodeLinkDetails =
    "The record's link does not name the episode asked for, so a feed holding it could not be resumed";
constexpr std::string_view kNoResumePointDetails =
    "The last item of the earlier feed links to no episode, so the run cannot tell where to resume; "
    "the feed was left as it was: correct that link, or move the feed away to start a new feed";

// The switch has no default, so a compiler that checks enum switches can report a new kind without
// a name; the return after it covers values outside the enumerators.
std::string_view http_kind_name(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::kBuilder: return "Builder";
    case HttpErrorKind::kConnect: return "Connect";
    case HttpErrorKind::kTls: return "Tls";
    case HttpErrorKind::kTimeout: return "Timeout";
    case HttpErrorKind::kRedirect: return "Redirect";
    case HttpErrorKind::kRequest: return "Request";
    case HttpErrorKind::kProtocol: return "Protocol";
    case HttpErrorKind::kBody: return "Body";
  }
  return "Request";
}

// The HTTP client's rendering: "Error(" + kind name + "(" + inner + "))".
std::string http_debug(std::string_view kind_name, std::string_view inner) {
  // `inner` goes in as it is, so the caller quotes it: Http passes a quoted message, RecordDecode
  // a whole nested "Error(...)".
  return "Error(" + std::string(kind_name) + "(" + std::string(inner) + "))";
}

std::string os_debug(std::string_view context, int errno_value) {
  return "Os { context: " + quote_literal(context) + ", code: " + std::to_string(errno_value) +
         ", message: " + quote_literal(system_message(errno_value)) + " }";
}

}  // namespace

std::string quote_literal(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      case '\0': quoted += "\\0"; break;
      default: {
        // Through unsigned char, bytes of 0x80 and up stay above 0x20 and pass unchanged, which
        // keeps UTF-8 text whole; as a signed char they would be negative and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u{%x}", byte);
          quoted += escape;
        } else {
          quoted += c;
        }
      }
    }
  }
  quoted += '"';
  return quoted;
}

std::string system_message(int errno_value) {
  char buffer[256];
  // GNU strerror_r returns the message, which may or may not live in `buffer`.
  return strerror_r(errno_value, buffer, sizeof buffer);
}

// The factories.

Error Error::io(std::string_view context, int errno_value) {
  return Error(Kind::kIo, SystemCall{std::string(context), errno_value});
}

Error Error::feed_output(std::string_view step, int errno_value) {
  // The empty directory makes render() leave out the sentence about the temporary file.
  return Error(Kind::kIo, FeedOutput{std::string(step), errno_value, {}});
}

Error Error::feed_directory_not_writable(std::string_view step, int errno_value, std::string_view directory) {
  return Error(Kind::kIo, FeedOutput{std::string(step), errno_value, std::string(directory)});
}

Error Error::http(HttpErrorKind kind, std::string message) {
  return Error(Kind::kHttp, Http{kind, std::move(message)});
}

Error Error::record_decode(std::string message, std::size_t line, std::size_t column) {
  return Error(Kind::kDecode, RecordDecode{std::move(message), line, column});
}

Error Error::refused_record(long status, const Error& decode_error) {
  // Rendered now and kept as texts, because the variant is part of Error and cannot hold another
  // Error by value. The status is kept beside them for http_status() and appears in neither text.
  return Error(Kind::kRefusedRecord, RefusedRecord{status, decode_error.render()});
}

Error Error::future_episode(std::string details) {
  // The name is held as a string_view, so it must be a literal or other static text that outlives
  // the error.
  return Error(Kind::kFutureEpisode, Details{"FutureEpisodeError", std::move(details)});
}

Error Error::repeated_episode() {
  return Error(Kind::kRepeatedEpisode,
               Details{"RepeatedEpisodeError", std::string(kRepeatedEpisodeDetails)});
}

Error Error::episode_link(std::uint32_t episode, std::string link) {
  return Error(Kind::kEpisodeLink, EpisodeLink{episode, std::move(link)});
}

Error Error::damaged_feed(std::string_view reader_error) {
  std::string details = "The earlier feed could not be read whole (" + std::string(reader_error) +
                        ") and was left as it was; move it away to start a new feed";
  return Error(Kind::kDamagedFeed, Details{"DamagedFeedError", std::move(details)});
}

Error Error::no_resume_point(std::string link, std::string expected) {
  return Error(Kind::kNoResumePoint, NoResumePoint{std::move(link), std::move(expected)});
}

Error Error::date_format(std::string message) {
  return Error(Kind::kParse, Tagged{"Format", std::move(message)});
}

Error Error::date_parse(std::string message) {
  return Error(Kind::kParse, Tagged{"ParseError", std::move(message)});
}

Error Error::integer_parse(std::string message) {
  return Error(Kind::kParse, Tagged{"ParseIntError", std::move(message)});
}

Error Error::regex(std::string message) {
  return Error(Kind::kParse, Tagged{"RegexError", std::move(message)});
}

Error Error::xml(std::string message) {
  return Error(Kind::kXml, Tagged{"Xml", std::move(message)});
}

// The renderer: both texts of every form of error.

long Error::http_status() const {
  const auto* refused = std::get_if<RefusedRecord>(&fields_);
  return refused != nullptr ? refused->status : 0;
}

std::string Error::display() const { return render().display; }

std::string Error::debug() const { return render().debug; }

Error::Texts Error::render() const {
  // Every alternative of the variant needs a const render() returning Texts; one without it does
  // not compile.
  return std::visit([](const auto& fields) { return fields.render(); }, fields_);
}

Error::Texts Error::Tagged::render() const {
  return {message, std::string(tag) + "(" + quote_literal(message) + ")"};
}

Error::Texts Error::SystemCall::render() const {
  // The system's message is looked up at each rendering from the stored number, so later changes
  // to errno do not affect it.
  return {context + ": " + system_message(errno_value), os_debug(context, errno_value)};
}

Error::Texts Error::FeedOutput::render() const {
  std::string display = system_message(errno_value);
  if (!unwritable_directory.empty()) {
    display += ": the feed is replaced through a temporary file in its directory " +
               quote_literal(unwritable_directory) + ", which must be writable";
  }
  return {std::move(display), os_debug(step, errno_value)};
}

Error::Texts Error::Http::render() const {
  return {message, http_debug(http_kind_name(kind), quote_literal(message))};
}

Error::Texts Error::RecordDecode::render() const {
  const std::string at_line = std::to_string(line);
  const std::string at_column = std::to_string(column);
  const std::string located =
      "Error(" + quote_literal(message) + ", line: " + at_line + ", column: " + at_column + ")";
  return {message + " at line " + at_line + " column " + at_column, http_debug("Json", located)};
}

Error::Texts Error::Details::render() const {
  return {details, std::string(name) + " { details: " + quote_literal(details) + " }"};
}

Error::Texts Error::EpisodeLink::render() const {
  const std::string number = std::to_string(episode);
  return {"its link " + quote_literal(link) + " does not name episode " + number +
              ", so a feed holding it could not be resumed",
          "EpisodeLinkError { episode: " + number + ", link: " + quote_literal(link) +
              ", details: " + quote_literal(kEpisodeLinkDetails) + " }"};
}

Error::Texts Error::NoResumePoint::render() const {
  // `expected` stands unquoted here because it reads as part of the sentence, while the link is
  // quoted so that control characters in it cannot break the line.
  return {"The last item of the earlier feed links to " + quote_literal(link) + ", not to " + expected +
              "; correct that link, or move the feed away to start a new feed",
          "NoResumePointError { link: " + quote_literal(link) + ", expected: " + quote_literal(expected) +
              ", details: " + quote_literal(kNoResumePointDetails) + " }"};
}

}  // namespace veldcast
