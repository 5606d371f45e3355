#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace veldcast::http {

// A URL as the WHATWG URL Standard parses and serialises it. Only http and
// https URLs are parsed in full; a URL of any other scheme is recognised by
// its scheme alone (the rest is kept as written), since it is never requested.
//
// All parts are ASCII and hold percent-encoded text as the standard writes it.
struct Url {
  // Parses `text` as an absolute URL (the standard's basic URL parser without
  // a base). Fails with an error of the HTTP client (kind Builder) whose
  // message says what is wrong.
  static std::expected<Url, Error> parse(std::string_view text);
  // Parses `text` as an absolute URL or as a reference relative to `base`
  // ("/x", "../x", "?q", "//host/x", "http:x"). A base of another scheme than
  // http or https resolves nothing.
  static std::expected<Url, Error> parse(std::string_view text, const Url& base);

  // "http" or "https", or another scheme in lower case.
  std::string scheme;
  // For another scheme than http or https: everything after "scheme:".
  std::string unparsed;
  std::string username;
  std::string password;
  // Serialised: a lower-case domain, a dotted IPv4 or a bracketed IPv6 address.
  std::string host;
  // Absent when not written or when it is the scheme's default (80 or 443).
  std::optional<std::uint16_t> port;
  // The segments, without their "/"; never empty for http and https.
  std::vector<std::string> path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // Whether the scheme is http or https, and so all parts are parsed.
  bool is_http() const { return scheme == "http" || scheme == "https"; }
  bool includes_credentials() const { return !username.empty() || !password.empty(); }

  // The serialisation, e.g. "http://user@example.com:8080/a%20b?q#f".
  std::string href() const;
  // What is requested: the serialisation without credentials and fragment,
  // e.g. "http://example.com:8080/a%20b?q". For http and https only.
  std::string request_address() const;
  // The path as the request target begins with it, e.g. "/a%20b".
  std::string serialised_path() const;
};

}  // namespace veldcast::http
