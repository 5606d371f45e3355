/*
 * Turns a URL's credentials into a Basic header field.
 */
#include "http/basic_authorization.h"

#include "http/base64.h"
#include "url/percent_encoding.h"

namespace veldcast::http {

std::optional<std::string> basic_authorization_field(const url::Url& url) {
  if (!url.includes_credentials()) return std::nullopt;
  // The colon stays when a part is empty: user "fo" alone encodes "fo:".
  return "Authorization: Basic " +
         base64(url::percent_decode(url.username) + ":" + url::percent_decode(url.password));
}

}  // namespace veldcast::http
