#pragma once

#include <string>
#include <string_view>

namespace veldcast::testing {

// `text` as a JSON string literal: quotes and backslashes escaped, control
// characters as \uXXXX, every other byte as it is.
std::string json_string(std::string_view text);

}  // namespace veldcast::testing
