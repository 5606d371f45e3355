#include "http/response_head_reader.h"

#include <charconv>
#include <optional>

#include "base/ascii.h"
#include "base/error.h"

namespace veldcast::http {
namespace {

constexpr std::string_view kWhitespace = " \t\r\n";

std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kWhitespace);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kWhitespace);
  return text.substr(first, last - first + 1);
}

// "HTTP/1.1 404 Not Found" or "HTTP/2 200": the three-digit code, or 0.
long status_code(std::string_view status_line) {
  const std::size_t space = status_line.find(' ');
  if (space == std::string_view::npos) return 0;
  std::string_view rest = status_line.substr(space + 1);
  if (rest.size() < 3) return 0;
  long code = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + 3, code);
  if (error != std::errc() || end != rest.data() + 3) return 0;
  return code;
}

// The digits of a Content-Length value (an optional "+", then one or more ASCII
// digits) without leading zeros, or nothing for a value that is not a number.
// A number too large for the program is still a number here.
std::optional<std::string_view> length_digits(std::string_view value) {
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  const std::size_t first_significant = value.find_first_not_of('0');
  return first_significant == std::string_view::npos ? "0" : value.substr(first_significant);
}

// What is wrong with a Content-Length value that is not a number: one that
// holds no number at all ("-12", "", "+") or one whose number is followed by
// other text ("12 bytes"), which is named.
std::string invalid_length_fault(std::string_view value) {
  const std::string_view number = value.starts_with('+') ? value.substr(1) : value;
  if (number.empty() || !is_ascii_digit(number.front())) return "Invalid Content-Length: value";
  return "Invalid Content-Length header " + quote_literal(value);
}

// Why the body framing of `head` cannot be trusted, or an empty text.
std::string describe_framing_fault(const ResponseHead& head) {
  if (first_header(head, "Transfer-Encoding")) return {};
  std::optional<std::string_view> first_value;
  std::optional<std::string_view> first_digits;
  for (const auto& [name, value] : head.headers) {
    if (!is_field(name, "Content-Length")) continue;
    const std::optional<std::string_view> digits = length_digits(value);
    if (!digits) return invalid_length_fault(value);
    if (!first_digits) {
      first_value = value;
      first_digits = digits;
    } else if (*digits != *first_digits) {
      return "Conflicting Content-Length headers " + quote_literal(*first_value) + " and " +
             quote_literal(value);
    }
  }
  return {};
}

}  // namespace

ResponseHeadReader::Progress ResponseHeadReader::read_line(std::string_view line) {
  if (final_head_read_ || redirect_read_) return Progress::kReading;
  if (!in_head_) {
    // Anything between heads that is not a status line is not part of a head.
    if (!line.starts_with("HTTP/")) return Progress::kReading;
    head_ = ResponseHead{status_code(trim(line)), {}};
    in_head_ = true;
    return Progress::kReading;
  }
  if (trim(line).empty()) return end_of_head();
  add_field(line);
  return Progress::kReading;
}

void ResponseHeadReader::add_field(std::string_view line) {
  const bool continuation = line.starts_with(' ') || line.starts_with('\t');
  if (continuation) {
    if (!head_.headers.empty()) {
      std::string& value = head_.headers.back().second;
      value += ' ';
      value += trim(line);
    }
    return;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  head_.headers.emplace_back(std::string(line.substr(0, colon)),
                             std::string(trim(line.substr(colon + 1))));
}

ResponseHeadReader::Progress ResponseHeadReader::end_of_head() {
  in_head_ = false;
  if (head_.status >= 100 && head_.status < 200) return Progress::kInterimEnded;
  fault_ = describe_framing_fault(head_);
  if (!fault_.empty()) return Progress::kMalformed;
  const std::optional<std::string_view> location = first_header(head_, "Location");
  // An empty Location (white space is trimmed) is a redirect too: parsed
  // against the URL that gave it, it names that URL again.
  if (head_.status >= 300 && head_.status < 400 && location) {
    redirect_read_ = true;
    return Progress::kRedirectEnded;
  }
  final_head_read_ = true;
  return Progress::kFinalEnded;
}

}  // namespace veldcast::http
