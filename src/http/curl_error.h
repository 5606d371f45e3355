#pragma once

#include <curl/curl.h>

#include <string_view>

#include "base/error.h"

namespace veldcast::http {

// How far a failed transfer had come.
struct TransferStage {
  bool redirected = false;     // at least one redirect was followed
  bool head_received = false;  // the final response head had arrived
};

// The proxy a transfer went through.
struct ProxyInUse {
  std::string_view value;     // as its variable gives it; "" for none
  std::string_view variable;  // the variable's name: http_proxy, https_proxy, all_proxy...
};

// The one mapping of libcurl's result codes to our errors. `detail` is the text
// of curl's error buffer (may be empty).
//
// A proxy's value may carry a user name and password, and the text reaches the
// log at every level, so it never quotes them: libcurl names a proxy that it
// cannot use by its whole value ("Unsupported proxy syntax in '...'"), which is
// written as the variable's name instead; a text that would still hold the
// value's user name or password, as written or percent-decoded, is replaced by
// libcurl's fixed text for `code`.
Error error_from_curl(CURLcode code, std::string_view detail, const TransferStage& stage,
                      const ProxyInUse& proxy = {});

// A failure of libcurl's multi interface itself (misuse or lack of memory).
Error error_from_curl_multi(CURLMcode code);

}  // namespace veldcast::http
