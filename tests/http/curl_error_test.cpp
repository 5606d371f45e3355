#include "http/curl_error.h"

#include <gtest/gtest.h>

#include <string>

namespace veldcast::http {
namespace {

// libcurl's text of a failed transfer, with the proxy it went through: the
// proxy's value is named by its variable, and a text that would still show
// its user name or password becomes libcurl's fixed text for the code.
TEST(CurlError, NeverQuotesTheProxyVariablesValue) {
  const std::string encoded = "http://alice:S3%40cret@127.0.0.1:99999";
  const std::string long_password = "http://:" + std::string(300, 'k') + "@p:99999";
  // libcurl's own words for the code: "Couldn't resolve proxy name" in 7.88,
  // "Could not resolve proxy name" in 8.
  const std::string fixed = curl_easy_strerror(CURLE_COULDNT_RESOLVE_PROXY);
  struct Case {
    std::string detail;
    ProxyInUse proxy;
    std::string display;
  };
  const Case cases[] = {
      // As libcurl 7.88 and 8 write a value they refuse.
      {"Unsupported proxy syntax in '" + encoded + "'", {encoded, "http_proxy"},
       "Unsupported proxy syntax in 'http_proxy'"},
      {"Unsupported proxy syntax in '" + encoded + "': Port number was not a decimal number between 0 and 65535",
       {encoded, "HTTPS_PROXY"},
       "Unsupported proxy syntax in 'HTTPS_PROXY': Port number was not a decimal number between 0 and 65535"},
      {"Unsupported proxy scheme for 'ftp://p:1', 'ftp://p:1'", {"ftp://p:1", "all_proxy"},
       "Unsupported proxy scheme for 'all_proxy', 'all_proxy'"},
      // The user name or the password in any other form.
      {"Proxy refused S3@cret", {encoded, "http_proxy"}, fixed},
      {"Proxy refused S3%40cret", {encoded, "http_proxy"}, fixed},
      {"Proxy refused alice", {encoded, "http_proxy"}, fixed},
      {"Proxy refused t0ken", {"t0ken@[::1", "all_proxy"}, fixed},
      // A quote that libcurl's message buffer cut short inside the password,
      // of a value whose user name is empty.
      {"Unsupported proxy syntax in 'http://:" + std::string(40, 'k'), {long_password, "http_proxy"}, fixed},
      // The proxy's host is no secret; nor is anything without a proxy.
      {"Could not resolve proxy: 127.0.0.1", {encoded, "http_proxy"}, "Could not resolve proxy: 127.0.0.1"},
      {"Could not resolve proxy: alice", {}, "Could not resolve proxy: alice"},
      {"", {encoded, "http_proxy"}, fixed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    const Error error = error_from_curl(CURLE_COULDNT_RESOLVE_PROXY, c.detail, {}, c.proxy);
    EXPECT_EQ(error.display(), c.display);
  }
}

}  // namespace
}  // namespace veldcast::http
