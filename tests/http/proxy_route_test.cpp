#include "http/proxy_route.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <list>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"
#include "support/scoped_environment.h"
#include "support/test_server.h"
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

// A curl version as numbers, for comparisons: {7, 88, 1}.
using CurlVersion = std::vector<int>;

CurlVersion version_numbers(const std::string& text) {
  CurlVersion numbers;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = std::min(text.find('.', begin), text.size());
    numbers.push_back(std::stoi(text.substr(begin, end - begin)));
    begin = end + 1;
  }
  return numbers;
}

// The version of the curl command, as its first line says "curl 7.88.1 (...".
std::optional<std::string> curl_command_version() {
  testing::ProgramRun run;
  run.executable = "/usr/bin/curl";
  run.args = {"--version"};
  const testing::ProgramResult result = testing::run_program(run);
  std::smatch match;
  if (result.exit_status != 0 || !std::regex_search(result.out, match, std::regex("^curl ([0-9.]+)"))) {
    return std::nullopt;
  }
  return match[1].str();
}

// Our routing holds to the rules curl documents. The curl command of the
// system, asked for the same addresses with the same no_proxy, does not
// always: each pair where it differs is recorded here with the versions it
// was seen on, and a difference not recorded fails, as does a recorded one
// that is gone.
//
// Every host resolves to loopback: curl reaches a name through --resolve, and
// the only server, on 127.0.0.1, is both the proxy (where it is sent the
// absolute-form) and the origin of a direct request (the origin-form). A
// direct request to another loopback address finds nothing listening.
TEST(ProxyRoute, RecordsWhereTheCurlCommandRoutesOtherwise) {
  if (!std::filesystem::exists("/usr/bin/curl")) GTEST_SKIP() << "no curl command (package curl)";
  const std::optional<std::string> version = curl_command_version();
  ASSERT_TRUE(version) << "curl --version gave no version";
  auto started = testing::TestServer::start("http_server.py");
  ASSERT_TRUE(started) << started.error();
  testing::TestServer& server = *started;
  const std::string port = std::to_string(server.port());
  const std::string proxy = server.url("");

  struct Case {
    std::string no_proxy;
    std::string host;  // as the URL writes it
    // The curl versions that route this request otherwise: from `since` on,
    // before `until` (an empty bound is open).
    std::string since = {};
    std::string until = {};
  };
  const Case cases[] = {
      {"*", "h.example"},
      {"*,x", "h.example"},
      {"other, H.Example.", "h.example"},
      {"h.example", "www.h.example"},
      {".h.example", "www.h.example"},
      {"h.example", "noth.example"},
      {"localhost", "localhost"},
      {"other,127.0.0.1", "127.0.0.1"},
      // curl 8 no longer splits the list at blanks.
      {"localhost 127.0.0.1", "127.0.0.1", "8"},
      {"localhost\t127.0.0.1", "127.0.0.1", "8"},
      {"127.0.0", "127.0.0.1"},
      {"127.0.0.0/29", "127.0.0.7"},
      {"127.0.0.0/29", "127.0.0.9"},
      {"127.0.0.1/32", "127.0.0.1"},
      {"127.0.0.1/33", "127.0.0.1"},
      {"127.0.0.1/0", "127.0.0.2"},
      {"::1", "[::1]"},
      // Entries that name ::1 in other ways: curl 7.88.1 and 8.14.1 let none
      // of them match; 8.23.0 does.
      {"0:0:0:0:0:0:0:1", "[::1]", "", "8.23.0"},
      {"::1/128", "[::1]", "", "8.23.0"},
      {"::/64", "[::1]", "", "8.23.0"},
      {"::1/129", "[::1]"},
  };
  std::vector<std::string> resolves;
  for (const char* name : {"h.example", "www.h.example", "noth.example", "localhost"}) {
    resolves.push_back("--resolve");
    resolves.push_back(std::string(name) + ":" + port + ":127.0.0.1");
  }
  const CurlVersion numbers = version_numbers(*version);
  for (const Case& c : cases) {
    const std::string address = "http://" + c.host + ":" + port + "/a";
    SCOPED_TRACE("curl " + *version + ": " + address + " with no_proxy=\"" + c.no_proxy + "\"");
    auto url = Url::parse(address);
    ASSERT_TRUE(url);
    const bool we_go_direct = proxy_route(variables(proxy, none, none, c.no_proxy), *url).proxy.empty();

    const std::size_t seen = server.requests().size();
    testing::ProgramRun run;
    run.executable = "/usr/bin/curl";
    run.args = {"--silent", "--output", "/dev/null", "--max-time", "10"};
    run.args.insert(run.args.end(), resolves.begin(), resolves.end());
    run.args.push_back(address);
    run.environment = {{"http_proxy", proxy},   {"no_proxy", c.no_proxy}, {"NO_PROXY", std::nullopt},
                       {"all_proxy", std::nullopt}, {"ALL_PROXY", std::nullopt}, {"HOME", "/nonexistent"}};
    testing::run_program(run);
    const auto requests = server.requests();
    const bool curl_went_direct = requests.size() == seen || !requests.back().target.starts_with("http://");

    const bool recorded = (c.since.empty() || numbers >= version_numbers(c.since)) &&
                          (c.until.empty() || numbers < version_numbers(c.until)) &&
                          !(c.since.empty() && c.until.empty());
    EXPECT_EQ(curl_went_direct != we_go_direct, recorded)
        << "we go " << (we_go_direct ? "direct" : "through the proxy") << ", curl "
        << (curl_went_direct ? "direct" : "through the proxy");
  }
}

}  // namespace
}  // namespace veldcast::http
