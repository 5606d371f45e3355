#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"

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
  // The scheme in lower case, e.g. "https".
  const std::string& scheme() const { return scheme_; }

 private:
  Url(std::string text, std::string scheme) : text_(std::move(text)), scheme_(std::move(scheme)) {}

  std::string text_;
  std::string scheme_;
};

}  // namespace veldcast::http
