#include "base/error.h"

#include <cstdio>
#include <cstring>

namespace veldcast {

std::string quote_literal(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      case '\0': quoted += "\\0"; break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u{%x}", byte);
          quoted += escape;
        } else {
          quoted += c;
        }
      }
    }
  }
  quoted += '"';
  return quoted;
}

std::string system_message(int errno_value) {
  char buffer[256];
  // GNU strerror_r returns the message, which may or may not live in `buffer`.
  return strerror_r(errno_value, buffer, sizeof buffer);
}

Error tagged_error(Error::Kind kind, std::string_view tag, std::string message) {
  std::string debug = std::string(tag) + "(" + quote_literal(message) + ")";
  return Error(kind, std::move(message), std::move(debug));
}

Error io_error(std::string_view context, int errno_value) {
  std::string message = system_message(errno_value);
  std::string display = std::string(context) + ": " + message;
  std::string debug = "Os { context: " + quote_literal(context) +
                      ", code: " + std::to_string(errno_value) +
                      ", message: " + quote_literal(message) + " }";
  return Error(Error::Kind::kIo, std::move(display), std::move(debug));
}

}  // namespace veldcast
