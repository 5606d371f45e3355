/*
 * Builds the HTTP client's errors: make_error pairs the plain message for display with a debug
 * text that wraps the quoted message in the kind's name.
 */
#include "http/http_error.h"

namespace veldcast::http {

std::string_view kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kBuilder: return "Builder";
    case ErrorKind::kConnect: return "Connect";
    case ErrorKind::kTls: return "Tls";
    case ErrorKind::kTimeout: return "Timeout";
    case ErrorKind::kRedirect: return "Redirect";
    case ErrorKind::kRequest: return "Request";
    case ErrorKind::kProtocol: return "Protocol";
    case ErrorKind::kBody: return "Body";
    case ErrorKind::kJson: return "Json";
  }
  // Reached only by a value outside the enumerators.
  return "Request";
}

std::string debug_rendering(ErrorKind kind, std::string_view inner) {
  std::string debug = "Error(";
  debug += kind_name(kind);
  debug += '(';
  debug += inner;
  debug += "))";
  return debug;
}

Error make_error(ErrorKind kind, std::string message) {
  // Must come before message is moved from.
  std::string debug = debug_rendering(kind, quote_literal(message));
  return Error(Error::Kind::kHttp, std::move(message), std::move(debug));
}

}  // namespace veldcast::http
