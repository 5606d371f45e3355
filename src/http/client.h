#pragma once

#include <expected>

#include "base/error.h"
#include "http/limits.h"
#include "http/response.h"
#include "http/transfer.h"
#include "url/url.h"

namespace veldcast::http {

// The program's one HTTP client. It sends GET requests one at a time over a
// single libcurl handle, so a connection left open by one response is reused by
// the next request to the same server.
//
// Every request: "Accept: */*", gzip announced and undone, TLS verified against
// the system's certificates (SSL_CERT_FILE and SSL_CERT_DIR honoured), proxies
// from http_proxy/https_proxy/all_proxy/no_proxy (proxy_route.h). The request
// target is the URL exactly as the parsed URL wrote it, an empty query included: the
// origin-form to a server, the absolute-form (Url::request_address) to a proxy;
// the user name and password a URL carries are sent as Basic authorisation. A
// 3xx response with a Location is followed, up to 10 times: the Location is
// parsed against the URL that gave it (an empty one names that URL again), and
// the next request is a GET of the result. Only http and https are spoken, for the
// first request and for every redirect. A response of any status is a
// response; an error means no usable response was obtained.
class Client {
 public:
  static std::expected<Client, Error> create(Limits limits = {});

  // Reads the final response to the end of its body. A body larger than
  // Limits::body_bytes is a kBody error. Both time limits are checked as the
  // data arrive too, so they hold however long undoing the coding takes.
  std::expected<Response, Error> get(const url::Url& url);

  // Returns once the final response head has arrived; its body is never read
  // (the transfer is abandoned and its connection closed, HTTP/2 included),
  // nor is a redirect's. Its Content-Length is checked by our own rule
  // (response_head_reader.h) alone, whatever libcurl's version would say.
  std::expected<ResponseHead, Error> get_head(const url::Url& url);

 private:
  Client(Transfer transfer, Limits limits);

  // Requests `url`, then each redirect target in turn.
  std::expected<Response, Error> perform(const url::Url& url, Goal goal);

  Transfer transfer_;
  Limits limits_;
};

}  // namespace veldcast::http
