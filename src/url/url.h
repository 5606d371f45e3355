#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace veldcast::url {

// A URL as the WHATWG URL Standard parses and serialises it, of any scheme:
// special ones (http, https, ws, wss, ftp, file) with a host and a path of
// segments, others with a host or without, and with an opaque path
// ("mailto:a@b", "data:,x").
//
// All parts are ASCII and hold percent-encoded text as the standard writes it.
struct Url {
  // Parses `text` as an absolute URL (the standard's basic URL parser without
  // a base). Fails with an error of the HTTP client (kind Builder) whose
  // message says what is wrong.
  static std::expected<Url, Error> parse(std::string_view text);
  // Parses `text` as an absolute URL or as a reference relative to `base`
  // ("/x", "../x", "?q", "//host/x", "http:x").
  static std::expected<Url, Error> parse(std::string_view text, const Url& base);

  // In lower case: "http", "file", "mailto".
  std::string scheme;
  std::string username;
  std::string password;
  // Serialised: a lower-case domain, a dotted IPv4 or a bracketed IPv6 address,
  // or for a scheme that is not special an opaque host as written
  // (percent-encoded). Empty for "file:///x" and "sc:///x"; absent for
  // "sc:/x" and "mailto:a".
  std::optional<std::string> host;
  // Absent when not written or when it is the scheme's default (80, 443, 21).
  std::optional<std::uint16_t> port;
  // The segments, without their "/"; never empty for a special scheme.
  std::vector<std::string> path;
  // Set instead of `path` when the URL has an opaque path: everything after
  // "scheme:" up to the query or fragment.
  std::optional<std::string> opaque_path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // Whether the scheme is http or https, the two that are requested.
  bool is_http() const { return scheme == "http" || scheme == "https"; }
  // Whether the scheme is one of the standard's special schemes.
  bool is_special() const;
  bool includes_credentials() const { return !username.empty() || !password.empty(); }

  // The serialisation, e.g. "http://user@example.com:8080/a%20b?q#f".
  std::string href() const;
  // What is requested: the serialisation without credentials and fragment,
  // e.g. "http://example.com:8080/a%20b?q". For http and https only.
  std::string request_address() const;
  // The path as the request target begins with it, e.g. "/a%20b".
  std::string serialised_path() const;
};

// The default port of a special scheme; absent for file and the others.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace veldcast::url
