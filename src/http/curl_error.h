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

// The one mapping of libcurl's result codes to our errors. `detail` is the text
// of curl's error buffer (may be empty).
Error error_from_curl(CURLcode code, std::string_view detail, const TransferStage& stage);

// A failure of libcurl's multi interface itself (misuse or lack of memory).
Error error_from_curl_multi(CURLMcode code);

}  // namespace veldcast::http
