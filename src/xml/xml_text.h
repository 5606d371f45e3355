#pragma once

#include <string_view>

namespace veldcast::xml {

// XML's white space: space, tab, line feed and carriage return.
constexpr bool is_xml_whitespace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

constexpr bool is_xml_whitespace_only(std::string_view text) {
  for (const char c : text) {
    if (!is_xml_whitespace(c)) return false;
  }
  return true;
}

}  // namespace veldcast::xml
