#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace veldcast::http {

// What went wrong with a request. The kind names the error in its debug
// rendering, `Error(Kind("message"))`.
enum class ErrorKind {
  kBuilder,   // the request cannot be made: a bad address, a scheme other than http(s)
  kConnect,   // name resolution or connecting failed
  kTls,       // the TLS handshake failed or the server's certificate is not trusted
  kTimeout,   // a time limit ran out
  kRedirect,  // too many redirects, or a redirect to an address that cannot be followed
  kRequest,   // sending the request or receiving the response head failed
  kProtocol,  // the server's response is malformed
  kBody,      // reading the response body failed
  kJson,      // the body is not the JSON document the caller expected (made by body decoders)
};

std::string_view kind_name(ErrorKind kind);

// "Error(" + kind name + "(" + inner + "))".
std::string debug_rendering(ErrorKind kind, std::string_view inner);

// An error of the HTTP client: display `message`,
// debug `Error(Kind("message"))` with the message quoted as a string literal.
Error make_error(ErrorKind kind, std::string message);

}  // namespace veldcast::http
