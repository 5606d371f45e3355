/*
 * Joins the stored parts of a URL back into text without escaping them again; both full forms take
 * their path from the same helper.
 */
#include "http/url.h"

namespace veldcast::http {

std::string Url::serialised_path() const {
  std::string out;
  for (const std::string& segment : path) {
    // One empty segment gives "/", and "a" followed by an empty one gives "/a/".
    out += '/';
    out += segment;
  }
  return out;
}

std::string Url::request_address() const {
  std::string out = scheme + "://" + host;
  if (port) out += ":" + std::to_string(*port);
  out += serialised_path();
  if (query) out += "?" + *query;
  return out;
}

std::string Url::href() const {
  if (!is_http()) return scheme + ":" + unparsed;
  std::string out = scheme + "://";
  if (includes_credentials()) {
    out += username;
    if (!password.empty()) out += ":" + password;
    out += '@';
  }
  out += host;
  if (port) out += ":" + std::to_string(*port);
  out += serialised_path();
  // Tests presence, not content: an empty query still writes its "?".
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

}  // namespace veldcast::http
