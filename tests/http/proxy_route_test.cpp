#include "http/proxy_route.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "url/url.h"

namespace veldcast::http {
namespace {

using url::Url;

const std::optional<std::string> none;

ProxyVariables variables(std::optional<std::string> http_proxy, std::optional<std::string> https_proxy,
                         std::optional<std::string> all_proxy, std::optional<std::string> no_proxy) {
  ProxyVariables variables;
  variables.http_proxy = std::move(http_proxy);
  variables.https_proxy = std::move(https_proxy);
  variables.all_proxy = std::move(all_proxy);
  variables.no_proxy = std::move(no_proxy);
  return variables;
}

// Which proxy a request takes and the target it names, by the variables.
TEST(ProxyRoute, FollowsTheProxyVariables) {
  const std::string proxy = "http://127.0.0.1:3128";
  struct Case {
    std::string url;
    ProxyVariables variables;
    std::string proxy;   // "" for none
    std::string target;
  };
  const Case cases[] = {
      {"http://h.example/a?", variables(none, none, none, none), "", "/a?"},
      {"http://h.example/a?#f", variables(proxy, none, none, none), proxy, "http://h.example/a?"},
      {"http://u:p@h.example:81/a/b?q", variables(proxy, none, none, none), proxy, "http://h.example:81/a/b?q"},
      // An https request is tunnelled: the proxy connects, the server gets the origin-form.
      {"https://h.example/a?", variables(proxy, none, none, none), "", "/a?"},
      {"https://h.example/a?", variables(none, proxy, none, none), proxy, "/a?"},
      {"http://h.example/a", variables(none, none, proxy, none), proxy, "http://h.example/a"},
      {"http://h.example/a", variables("", none, proxy, none), "", "/a"},
      {"http://h.example/a", variables("127.0.0.1:3128", none, none, none), "127.0.0.1:3128", "http://h.example/a"},
      {"http://h.example/a", variables("HTTPS://p:1", none, none, none), "HTTPS://p:1", "http://h.example/a"},
      {"http://h.example/a", variables("socks5h://p:1", none, none, none), "socks5h://p:1", "/a"},
      // no_proxy: names and the names below them, addresses and address ranges.
      {"http://h.example/a", variables(proxy, none, none, "*"), "", "/a"},
      {"http://h.example/a", variables(proxy, none, none, "*,x"), proxy, "http://h.example/a"},
      {"http://h.example/a", variables(proxy, none, none, "other, H.Example."), "", "/a"},
      {"http://www.h.example/a", variables(proxy, none, none, ".h.example"), "", "/a"},
      {"http://www.h.example/a", variables(proxy, none, none, "h.example"), "", "/a"},
      {"http://noth.example/a", variables(proxy, none, none, "h.example"), proxy, "http://noth.example/a"},
      {"http://h.example./a", variables(proxy, none, none, "h.example"), "", "/a"},
      {"http://127.0.0.1:8/a", variables(proxy, none, none, "localhost 127.0.0.1"), "", "/a"},
      {"http://127.0.0.9/a", variables(proxy, none, none, "127.0.0.0/29"), proxy, "http://127.0.0.9/a"},
      {"http://127.0.0.7/a", variables(proxy, none, none, "127.0.0.0/29"), "", "/a"},
      {"http://127.0.0.1/a", variables(proxy, none, none, "127.0.0"), proxy, "http://127.0.0.1/a"},
      {"http://[::1]/a", variables(proxy, none, none, "::1"), "", "/a"},
      {"http://[fe80::2]/a", variables(proxy, none, none, "fe80::/16"), "", "/a"},
      {"http://[fe81::2]/a", variables(proxy, none, none, "fe80::/16"), proxy, "http://[fe81::2]/a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " no_proxy=" + c.variables.no_proxy.value_or("(unset)"));
    auto url = Url::parse(c.url);
    ASSERT_TRUE(url);
    const ProxyRoute route = proxy_route(c.variables, *url);
    EXPECT_EQ(route.proxy, c.proxy);
    EXPECT_EQ(route.request_target, c.target);
  }
}

}  // namespace
}  // namespace veldcast::http
