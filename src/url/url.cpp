/*
 * Holds the default ports and writes a parsed Url back as text, either whole or as the address to
 * request. Parts are joined exactly as stored, with no further encoding, so they must already be
 * percent-encoded.
 */
#include "url/url.h"

namespace veldcast::url {

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// "file" is tested by name because it is special but has no default port.
bool Url::is_special() const { return scheme == "file" || default_port(scheme).has_value(); }

std::string Url::serialised_path() const {
  if (opaque_path) return *opaque_path;
  std::string out;
  for (const std::string& segment : path) {
    out += '/';
    out += segment;
  }
  return out;
}

std::string Url::request_address() const {
  std::string out = scheme + "://" + host.value_or("");
  if (port) out += ":" + std::to_string(*port);
  out += serialised_path();
  // An empty but present query still writes its "?", so "/a?" and "/a" stay distinct.
  if (query) out += "?" + *query;
  return out;
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (includes_credentials()) {
      out += username;
      // A password without a username gives ":secret@".
      if (!password.empty()) out += ":" + password;
      out += '@';
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  } else if (!opaque_path && path.size() > 1 && path.front().empty()) {
    // Without it, the empty first segment would read as a host: "sc:/.//p".
    out += "/.";
  }
  out += serialised_path();
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

}  // namespace veldcast::url
