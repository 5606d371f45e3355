#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace veldcast::http {

// The proxy variables of the environment, as libcurl reads them by default:
// http_proxy (lower case only), https_proxy or HTTPS_PROXY, all_proxy or
// ALL_PROXY, no_proxy or NO_PROXY; the lower-case name wins. A variable that is
// set but empty counts as unset, as curl reads it: the next name is consulted.
struct ProxyVariables {
  static ProxyVariables from_environment();

  std::optional<std::string> http_proxy;
  std::optional<std::string> https_proxy;
  std::optional<std::string> all_proxy;
  std::optional<std::string> no_proxy;
  // The names the values were found under (upper case where only that is set).
  std::string_view https_proxy_name = "https_proxy";
  std::string_view all_proxy_name = "all_proxy";
};

// How one request reaches its server, decided here (by libcurl's documented
// rules) rather than inside libcurl, so that the request target can be chosen
// to fit: the proxy to use, "" for none, and the target of the request line.
struct ProxyRoute {
  std::string proxy;
  // The variable that `proxy` came from ("" for none): errors name it instead
  // of quoting its value, which may hold a password.
  std::string_view proxy_variable;
  // The absolute-form (the URL without credentials and fragment) to an HTTP or
  // HTTPS proxy that forwards an http request; else the origin-form (the path
  // and query), also inside a tunnel to an https server and through SOCKS.
  std::string request_target;
};

// The route of a request for `url` (http or https).
//
// The proxy is the scheme's variable (http_proxy, https_proxy), else all_proxy;
// none where no_proxy names the host. no_proxy is a list of names separated by
// commas or white space: "*" alone names every host; a name matches the host
// and every host below it ("example.com" and ".example.com" both match
// example.com and www.example.com, case-insensitively, a final dot ignored);
// for a host that is an IP address, an entry is an address of the same family,
// optionally with "/BITS" to compare only that many leading bits (an entry of
// more bits than the address has matches nothing).
ProxyRoute proxy_route(const ProxyVariables& variables, const url::Url& url);

}  // namespace veldcast::http
