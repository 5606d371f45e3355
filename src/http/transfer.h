#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "http/limits.h"
#include "http/response.h"

namespace veldcast::http {

// What a request waits for.
enum class Goal {
  kWholeBody,  // the response to the end of its body
  kHeadOnly,   // the final response head; the body is never read
};

// One GET request, exactly as it is to be sent.
struct Request {
  std::string address;                     // the URL without credentials and fragment
  std::string proxy;                       // the proxy to go through; "" for none
  std::string_view proxy_variable;         // the variable `proxy` came from, named in errors
  std::string request_target;              // written in the request line as it is
  std::vector<std::string> header_fields;  // sent besides the defaults, each "Name: value"
  Goal goal = Goal::kWholeBody;
  bool redirected = false;  // a redirect led here, so a bad address is the server's
};

// What one request brought back.
struct Reply {
  Response response;      // a redirect's with an empty body
  bool redirect = false;  // a 3xx head with a Location, for the caller to follow
};

// The libcurl side of the client, as one RAII holder: an easy handle set up
// with the options every request shares (no redirects, no proxy of libcurl's
// own choosing, http and https only, gzip, "Accept: */*", TLS verified against
// the system's certificates, SSL_CERT_FILE and SSL_CERT_DIR honoured), driven
// on a multi handle of its own whose connection cache outlives each request.
// Requests run one at a time.
class Transfer {
 public:
  // Fails if libcurl cannot be initialised or refuses one of the shared options.
  static std::expected<Transfer, Error> create();

  Transfer(Transfer&& other) noexcept;
  Transfer& operator=(Transfer&& other) noexcept;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer();

  // Sends `request` and reads its response: with kHeadOnly, up to its final or
  // redirect head, the transfer then abandoned and its connection closed. The head must
  // arrive within `limits.head` of `started` (the start of a chain of
  // redirects), the body within `limits.body` of the head, both checked as the
  // data arrive; a body larger than `limits.body_bytes` is a kBody error. An
  // error means no usable response was obtained.
  std::expected<Reply, Error> perform(const Request& request, const Limits& limits,
                                      std::chrono::steady_clock::time_point started);

 private:
  struct Handles;
  explicit Transfer(std::unique_ptr<Handles> handles);

  std::unique_ptr<Handles> handles_;
};

}  // namespace veldcast::http
