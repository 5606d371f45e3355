#pragma once

#include <string_view>

namespace veldcast::testing {

// Whether `text` has the form of `shape`, character for character: '#' stands
// for a decimal digit, '*' for a lower-case hexadecimal digit, anything else
// for itself. "####-##-##" matches "2024-03-09".
bool has_shape(std::string_view text, std::string_view shape);

}  // namespace veldcast::testing
