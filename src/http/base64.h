#pragma once

#include <string>
#include <string_view>

namespace veldcast::http {

// `bytes` in the base64 encoding of RFC 4648 (the standard alphabet, padded
// with "=" to a multiple of four characters): "" for "", "Zm8=" for "fo".
std::string base64(std::string_view bytes);

}  // namespace veldcast::http
