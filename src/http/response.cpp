#include "http/response.h"

#include <algorithm>

namespace veldcast::http {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool is_field(std::string_view name, std::string_view wanted) {
  return std::ranges::equal(name, wanted,
                            [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::optional<std::string_view> first_header(const ResponseHead& head, std::string_view name) {
  for (const auto& [field, value] : head.headers) {
    if (is_field(field, name)) return value;
  }
  return std::nullopt;
}

}  // namespace veldcast::http
