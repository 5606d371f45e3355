/*
 * Percent-decoding comes before base64, so the server receives the credentials' own bytes, not
 * their escaped spelling in the URL.
 */
#include "http/basic_authorization.h"

#include "http/base64.h"
#include "http/percent_encoding.h"

namespace veldcast::http {

std::optional<std::string> basic_authorization_field(const Url& url) {
  if (!url.includes_credentials()) return std::nullopt;
  return "Authorization: Basic " +
         base64(percent_decode(url.username) + ":" + percent_decode(url.password));
}

}  // namespace veldcast::http
