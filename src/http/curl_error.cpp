#include "http/curl_error.h"

#include <string>

namespace veldcast::http {
namespace {

HttpErrorKind kind_of(CURLcode code, const TransferStage& stage) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      // The client refuses other schemes itself, first request and redirects
      // alike; libcurl gives this code for a response without a status line
      // (HTTP/0.9).
      return HttpErrorKind::kProtocol;
    case CURLE_URL_MALFORMAT:
      // A URL that our parser accepts but libcurl does not (a host with "*",
      // say). After a redirect the address at fault is the server's Location.
      return stage.redirected ? HttpErrorKind::kRedirect : HttpErrorKind::kBuilder;
    case CURLE_FAILED_INIT: case CURLE_NOT_BUILT_IN: case CURLE_UNKNOWN_OPTION:
    case CURLE_BAD_FUNCTION_ARGUMENT: case CURLE_OUT_OF_MEMORY:
      return HttpErrorKind::kBuilder;
    case CURLE_COULDNT_RESOLVE_PROXY: case CURLE_COULDNT_RESOLVE_HOST: case CURLE_COULDNT_CONNECT:
    case CURLE_INTERFACE_FAILED:
      return HttpErrorKind::kConnect;
    case CURLE_SSL_CONNECT_ERROR: case CURLE_PEER_FAILED_VERIFICATION: case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER: case CURLE_SSL_CACERT_BADFILE: case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED: case CURLE_SSL_ENGINE_INITFAILED: case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE: case CURLE_SSL_ISSUER_ERROR: case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: case CURLE_SSL_CLIENTCERT: case CURLE_USE_SSL_FAILED:
      return HttpErrorKind::kTls;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpErrorKind::kTimeout;
    case CURLE_TOO_MANY_REDIRECTS:
      return HttpErrorKind::kRedirect;
    case CURLE_WEIRD_SERVER_REPLY: case CURLE_HTTP2: case CURLE_HTTP2_STREAM: case CURLE_HTTP3:
      return HttpErrorKind::kProtocol;
    case CURLE_BAD_CONTENT_ENCODING: case CURLE_PARTIAL_FILE: case CURLE_WRITE_ERROR:
      return HttpErrorKind::kBody;
    default:
      return stage.head_received ? HttpErrorKind::kBody : HttpErrorKind::kRequest;
  }
}

}  // namespace

Error error_from_curl(CURLcode code, std::string_view detail, const TransferStage& stage) {
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) {
    detail.remove_suffix(1);
  }
  std::string message = detail.empty() ? curl_easy_strerror(code) : std::string(detail);
  return Error::http(kind_of(code, stage), std::move(message));
}

Error error_from_curl_multi(CURLMcode code) {
  return Error::http(HttpErrorKind::kRequest, curl_multi_strerror(code));
}

}  // namespace veldcast::http
