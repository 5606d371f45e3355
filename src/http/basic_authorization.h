#pragma once

#include <optional>
#include <string>

#include "url/url.h"

namespace veldcast::http {

// The header field "Authorization: Basic " + base64 of "user:password" for the
// user name and password that `url` carries, each percent-decoded; nothing if
// it carries neither.
std::optional<std::string> basic_authorization_field(const url::Url& url);

}  // namespace veldcast::http
