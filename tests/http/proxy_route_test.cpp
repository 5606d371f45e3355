#include "http/proxy_route.h"

#include <gtest/gtest.h>

#include <list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/scoped_environment.h"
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
      // A range of more bits than the address has matches nothing; /0 compares the whole address.
      {"http://127.0.0.1/a", variables(proxy, none, none, "127.0.0.1/32"), "", "/a"},
      {"http://127.0.0.1/a", variables(proxy, none, none, "127.0.0.1/33"), proxy, "http://127.0.0.1/a"},
      {"http://127.0.0.1/a", variables(proxy, none, none, "127.0.0.1/0"), "", "/a"},
      {"http://127.0.0.2/a", variables(proxy, none, none, "127.0.0.1/0"), proxy, "http://127.0.0.2/a"},
      {"http://[::1]/a", variables(proxy, none, none, "::1/128"), "", "/a"},
      {"http://[::1]/a", variables(proxy, none, none, "::1/129"), proxy, "http://[::1]/a"},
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

// The variables as read from the environment: an empty one counts as unset
// and the next name is consulted, as curl does; the lower-case name wins, and
// http_proxy has no upper-case form.
TEST(ProxyVariables, AnEmptyVariableIsUnset) {
  const std::string proxy = "http://127.0.0.1:3128";
  const std::string other = "http://127.0.0.1:8080";
  struct Case {
    std::string url;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string proxy;  // "" for none
  };
  const Case cases[] = {
      {"http://h.example/a", {{"http_proxy", ""}, {"all_proxy", proxy}}, proxy},
      {"http://h.example/a", {{"http_proxy", ""}, {"all_proxy", ""}, {"ALL_PROXY", proxy}}, proxy},
      {"http://h.example/a", {{"http_proxy", ""}}, ""},
      {"http://h.example/a", {{"HTTP_PROXY", proxy}}, ""},
      {"https://h.example/a", {{"https_proxy", ""}, {"HTTPS_PROXY", proxy}}, proxy},
      {"https://h.example/a", {{"https_proxy", ""}, {"HTTPS_PROXY", ""}, {"all_proxy", proxy}}, proxy},
      {"https://h.example/a", {{"https_proxy", proxy}, {"HTTPS_PROXY", other}}, proxy},
      {"http://h.example/a", {{"http_proxy", proxy}, {"no_proxy", ""}, {"NO_PROXY", "*"}}, ""},
      {"http://h.example/a", {{"http_proxy", proxy}, {"no_proxy", "other"}, {"NO_PROXY", "*"}}, proxy},
      {"http://h.example/a", {{"http_proxy", proxy}, {"no_proxy", ""}}, proxy},
  };
  const char* const names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                               "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
  for (const Case& c : cases) {
    std::string trace = c.url;
    for (const auto& [name, value] : c.environment) trace += " " + name + "=" + value;
    SCOPED_TRACE(trace);
    std::list<testing::ScopedEnvironment> environment;  // one for each name, the others unset
    for (const char* name : names) {
      std::optional<std::string> value;
      for (const auto& [set_name, set_value] : c.environment) {
        if (set_name == name) value = set_value;
      }
      environment.emplace_back(name, value);
    }
    auto url = Url::parse(c.url);
    ASSERT_TRUE(url);
    EXPECT_EQ(proxy_route(ProxyVariables::from_environment(), *url).proxy, c.proxy);
  }
}

}  // namespace
}  // namespace veldcast::http
