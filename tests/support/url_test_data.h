#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace veldcast::testing {

// One entry of the web-platform-tests URL data (tests/data/wpt/): an input, an
// optional base, and either failure or the parts of the parsed URL as the URL
// Standard's API shows them.
struct UrlTestCase {
  std::string input;
  std::optional<std::string> base;
  bool failure = false;
  std::string href, protocol, username, password, host, hostname, port, pathname, search, hash;
};

// The entries of such a file, in order; its comment strings are skipped. A
// lone surrogate escape becomes U+FFFD, as the API's string conversion makes
// it. Throws std::runtime_error on a file that is not of that form.
std::vector<UrlTestCase> read_url_test_data(const std::filesystem::path& path);

}  // namespace veldcast::testing
