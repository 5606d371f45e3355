#include "http/curl_error.h"

#include <string>

#include "url/percent_encoding.h"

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

// The user name and password that a proxy's value may carry, as written: the
// text before its last "@" (after its "SCHEME://", if any), split at the first
// ":". Read loosely, since a value that libcurl refuses has no syntax to go by.
// `lead` is the value up to where the password begins (or, without one, to
// the end of the user name): a quote of the value that libcurl's message
// buffer cut short still begins with it, even where the user name is empty.
struct Credentials {
  std::string_view user;
  std::string_view password;
  std::string_view lead;
};

Credentials credentials_of(std::string_view value) {
  std::string_view rest = value;
  if (const std::size_t scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
    rest.remove_prefix(scheme_end + 3);
  }
  const std::size_t at = rest.rfind('@');
  if (at == std::string_view::npos) return {};
  const std::string_view userinfo = rest.substr(0, at);
  const std::size_t colon = userinfo.find(':');
  const std::string_view user = userinfo.substr(0, colon);
  const std::string_view password = colon == std::string_view::npos ? std::string_view() : userinfo.substr(colon + 1);
  // Through the ":" or "@" that ends the user name.
  const auto lead_size = static_cast<std::size_t>(user.data() + user.size() - value.data()) + 1;
  return {user, password, value.substr(0, lead_size)};
}

bool holds(std::string_view text, std::string_view part) {
  if (part.empty()) return false;
  return text.find(part) != std::string_view::npos || text.find(url::percent_decode(part)) != std::string_view::npos;
}

std::string without_proxy_value(std::string text, const ProxyInUse& proxy, CURLcode code) {
  if (proxy.value.empty()) return text;
  for (std::size_t at = text.find(proxy.value); at != std::string::npos;
       at = text.find(proxy.value, at + proxy.variable.size())) {
    text.replace(at, proxy.value.size(), proxy.variable);
  }
  const Credentials credentials = credentials_of(proxy.value);
  if (holds(text, credentials.user) || holds(text, credentials.password) || holds(text, credentials.lead)) {
    return curl_easy_strerror(code);
  }
  return text;
}

}  // namespace

Error error_from_curl(CURLcode code, std::string_view detail, const TransferStage& stage,
                      const ProxyInUse& proxy) {
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) {
    detail.remove_suffix(1);
  }
  std::string message = detail.empty() ? curl_easy_strerror(code) : std::string(detail);
  return Error::http(kind_of(code, stage), without_proxy_value(std::move(message), proxy, code));
}

Error error_from_curl_multi(CURLMcode code) {
  return Error::http(HttpErrorKind::kRequest, curl_multi_strerror(code));
}

}  // namespace veldcast::http
