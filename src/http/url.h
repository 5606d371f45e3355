#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "error.h"

namespace veldcast::http {

// An absolute URL, parsed and normalised. Any scheme parses; which schemes can
// be requested is the client's business.
class Url {
 public:
  // Parses `text` as an absolute URL. Like a browser's address parser it drops
  // surrounding spaces and control characters and any tab or line break, and
  // percent-encodes spaces and non-ASCII bytes of the path and query. Fails with
  // the parser's description of the fault (e.g. "Bad scheme" for a bare path).
  static std::expected<Url, Error> parse(std::string_view text);

  // The normalised form, e.g. "http://example.com/" for "HTTP://example.com".
  const std::string& text() const { return text_; }

 private:
  explicit Url(std::string text) : text_(std::move(text)) {}

  std::string text_;
};

}  // namespace veldcast::http
