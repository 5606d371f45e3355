/*
 * Compares a text with a shape position by position, which is why the lengths must agree first;
 * '#' and '*' in a shape cannot stand for themselves.
 */
#include "support/text_shape.h"

namespace veldcast::testing {

bool has_shape(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool digit = c >= '0' && c <= '9';
    switch (shape[i]) {
      case '#':
        if (!digit) return false;
        break;
      case '*':
        if (!digit && !(c >= 'a' && c <= 'f')) return false;
        break;
      default:
        if (c != shape[i]) return false;
    }
  }
  return true;
}

}  // namespace veldcast::testing
