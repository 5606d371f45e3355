#pragma once

#include <cstdint>
#include <string_view>

#include "http/client.h"

namespace veldcast::utils {

// The size in bytes of the file at `address`, from the first Content-Length
// header of the server's final response to a GET (whatever its status); the
// body is never read. 0 when the address does not parse, no response arrives,
// or the response has no valid Content-Length. Every outcome is logged at DEBUG.
std::uint64_t get_content_length(http::Client& client, std::string_view address);

}  // namespace veldcast::utils
