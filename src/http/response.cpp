/*
 * Finds response header fields by name, ignoring ASCII case, with a linear scan that stops at the
 * first match.
 */
#include "http/response.h"

#include <algorithm>

#include "base/ascii.h"

namespace veldcast::http {

bool is_field(std::string_view name, std::string_view wanted) {
  return std::ranges::equal(name, wanted,
                            [](char x, char y) { return to_ascii_lower(x) == to_ascii_lower(y); });
}

std::optional<std::string_view> first_header(const ResponseHead& head, std::string_view name) {
  for (const auto& [field, value] : head.headers) {
    // The view points into `head`, which must outlive it unchanged.
    if (is_field(field, name)) return value;
  }
  return std::nullopt;
}

}  // namespace veldcast::http
