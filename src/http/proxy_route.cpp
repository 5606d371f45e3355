#include "http/proxy_route.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/ascii.h"

namespace veldcast::http {
namespace {

// An empty variable counts as unset, as curl reads it, so the next name is
// consulted: "http_proxy= all_proxy=P" goes through P.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// A variable's value and the name it was found under.
struct Found {
  std::optional<std::string> value;
  std::string_view name;
};

// The lower-case name wins; the upper-case one is read where it is unset.
Found variable(const char* lower_case, const char* upper_case) {
  if (std::optional<std::string> value = variable(lower_case)) return {std::move(value), lower_case};
  return {variable(upper_case), upper_case};
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_ascii_lower(a[i]) != to_ascii_lower(b[i])) return false;
  }
  return true;
}

// Whether the first `bits` bits of two addresses of `length` bytes agree;
// all of them when `bits` is 0, none when it is more than the address has.
bool prefix_matches(const unsigned char* a, const unsigned char* b, std::size_t length, unsigned long bits) {
  if (bits > length * 8) return false;
  if (bits == 0) bits = length * 8;
  const std::size_t whole_bytes = bits / 8;
  if (std::memcmp(a, b, whole_bytes) != 0) return false;
  const auto rest = static_cast<unsigned>(bits % 8);
  if (rest == 0) return true;
  const auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
  return (a[whole_bytes] & mask) == (b[whole_bytes] & mask);
}

// `entry` ("ADDRESS" or "ADDRESS/BITS") against the address `host` of `family`,
// by the rules libcurl documents. Not every libcurl follows them for IPv6:
// 7.88.1 and 8.14.1 both let "0:0:0:0:0:0:0:1", "::1/128" and "::/64" miss
// [::1], where 8.23.0 matches. curl 8 also no longer splits no_proxy at
// blanks. tests/http/proxy_route_test.cpp records each such difference
// against the curl command of the system.
bool address_matches(int family, const std::string& host, std::string_view entry) {
  unsigned char host_address[16] = {};
  unsigned char entry_address[16] = {};
  unsigned long bits = 0;
  const std::size_t slash = entry.find('/');
  if (slash != std::string_view::npos) {
    bits = std::strtoul(std::string(entry.substr(slash + 1)).c_str(), nullptr, 10);
    entry = entry.substr(0, slash);
  }
  if (inet_pton(family, host.c_str(), host_address) != 1) return false;
  if (inet_pton(family, std::string(entry).c_str(), entry_address) != 1) return false;
  return prefix_matches(host_address, entry_address, family == AF_INET ? 4 : 16, bits);
}

// `entry` against the domain `host`: the same name, or a name below it.
bool name_matches(std::string_view host, std::string_view entry) {
  if (host.ends_with('.')) host.remove_suffix(1);
  if (entry.ends_with('.')) entry.remove_suffix(1);
  if (entry.starts_with('.')) entry.remove_prefix(1);
  if (entry.empty() || entry.size() > host.size()) return false;
  const std::string_view tail = host.substr(host.size() - entry.size());
  if (!equals_ignoring_case(tail, entry)) return false;
  return tail.size() == host.size() || host[host.size() - entry.size() - 1] == '.';
}

// Whether no_proxy names `host`, a serialised host (an IPv6 address in brackets).
bool excluded(std::string_view no_proxy, std::string_view host) {
  if (no_proxy.empty() || host.empty()) return false;
  if (no_proxy == "*") return true;
  int family = 0;
  std::string address;
  if (host.front() == '[' && host.back() == ']') {
    family = AF_INET6;
    address = host.substr(1, host.size() - 2);
  } else if (in_addr ipv4{}; inet_pton(AF_INET, std::string(host).c_str(), &ipv4) == 1) {
    family = AF_INET;
    address = host;
  }
  std::size_t i = 0;
  while (i < no_proxy.size()) {
    while (i < no_proxy.size() && (is_blank(no_proxy[i]) || no_proxy[i] == ',')) ++i;
    const std::size_t begin = i;
    while (i < no_proxy.size() && !is_blank(no_proxy[i]) && no_proxy[i] != ',') ++i;
    const std::string_view entry = no_proxy.substr(begin, i - begin);
    if (entry.empty()) continue;
    if (family != 0 ? address_matches(family, address, entry) : name_matches(host, entry)) return true;
  }
  return false;
}

// Whether a proxy given as `proxy` is spoken to in HTTP, so that it forwards
// an http request named in the absolute-form; a SOCKS proxy only connects.
bool is_http_proxy(std::string_view proxy) {
  const std::size_t separator = proxy.find("://");
  if (separator == std::string_view::npos) return true;  // http by default
  const std::string_view scheme = proxy.substr(0, separator);
  return equals_ignoring_case(scheme, "http") || equals_ignoring_case(scheme, "https");
}

std::string origin_form(const url::Url& url) {
  std::string target = url.serialised_path();
  if (url.query) target += "?" + *url.query;
  return target;
}

}  // namespace

ProxyVariables ProxyVariables::from_environment() {
  Found https_proxy = variable("https_proxy", "HTTPS_PROXY");
  Found all_proxy = variable("all_proxy", "ALL_PROXY");
  return ProxyVariables{
      // Only the lower-case http_proxy: a CGI program finds a request's
      // "Proxy:" header in HTTP_PROXY.
      .http_proxy = variable("http_proxy"),
      .https_proxy = std::move(https_proxy.value),
      .all_proxy = std::move(all_proxy.value),
      .no_proxy = variable("no_proxy", "NO_PROXY").value,
      .https_proxy_name = https_proxy.name,
      .all_proxy_name = all_proxy.name,
  };
}

ProxyRoute proxy_route(const ProxyVariables& variables, const url::Url& url) {
  ProxyRoute route;
  if (!excluded(variables.no_proxy.value_or(""), url.host.value_or(""))) {
    const bool https = url.scheme == "https";
    const std::optional<std::string>& own = https ? variables.https_proxy : variables.http_proxy;
    if (own) {
      route.proxy = *own;
      route.proxy_variable = https ? variables.https_proxy_name : "http_proxy";
    } else if (variables.all_proxy) {
      route.proxy = *variables.all_proxy;
      route.proxy_variable = variables.all_proxy_name;
    }
  }
  const bool forwarded = !route.proxy.empty() && url.scheme == "http" && is_http_proxy(route.proxy);
  route.request_target = forwarded ? url.request_address() : origin_form(url);
  return route;
}

}  // namespace veldcast::http
