// Every entry of the web-platform-tests URL data (tests/data/wpt/, with its
// source and licence note): the parser gives the URL Standard's result, a
// failure or the URL's parts, except where an entry below is named as an
// exception and why.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "url/url.h"
#include "support/url_test_data.h"

namespace veldcast::url {
namespace {

using testing::UrlTestCase;

// The parts of a URL as the URL Standard's API shows them.
std::string describe(const Url& url) {
  const std::string port = url.port ? std::to_string(*url.port) : "";
  const std::string hostname = url.host.value_or("");
  return "href=" + url.href() + " protocol=" + url.scheme + ":" + " username=" + url.username +
         " password=" + url.password + " host=" + hostname + (port.empty() ? "" : ":" + port) +
         " hostname=" + hostname + " port=" + port + " pathname=" + url.serialised_path() +
         " search=" + (url.query && !url.query->empty() ? "?" + *url.query : "") +
         " hash=" + (url.fragment && !url.fragment->empty() ? "#" + *url.fragment : "");
}

std::string describe(const UrlTestCase& c) {
  if (c.failure) return "failure";
  return "href=" + c.href + " protocol=" + c.protocol + " username=" + c.username + " password=" + c.password +
         " host=" + c.host + " hostname=" + c.hostname + " port=" + c.port + " pathname=" + c.pathname +
         " search=" + c.search + " hash=" + c.hash;
}

std::string describe(const std::expected<Url, Error>& url) {
  return url ? describe(*url) : "failure";
}

std::expected<Url, Error> parse(const UrlTestCase& c) {
  if (!c.base) return Url::parse(c.input);
  const std::expected<Url, Error> base = Url::parse(*c.base);
  if (!base) return base;  // a base that fails makes the whole parse fail
  return Url::parse(c.input, *base);
}

// Entries where we knowingly differ, each with what we give instead. Domain to
// ASCII goes through libidn2, which applies IDNA2008 on top of UTS #46 and
// refuses symbols that UTS #46 alone maps (U+2603 SNOWMAN to "xn--n3h").
struct Exception {
  std::string input;
  std::string ours;
};
const Exception kExceptions[] = {
    {"https://%e2%98%83", "failure"},
    {"ftp://%e2%98%83", "failure"},
};

TEST(UrlWebPlatformTests, EveryEntryGivesTheStandardsResult) {
  const auto cases =
      testing::read_url_test_data(std::filesystem::path(VELDCAST_TEST_DATA_DIR) / "wpt" / "urltestdata.json");
  ASSERT_EQ(cases.size(), 866u);
  std::map<std::string, std::string> exceptions;
  for (const Exception& exception : kExceptions) exceptions[exception.input] = exception.ours;
  int mismatches = 0;
  for (const UrlTestCase& c : cases) {
    const std::string ours = describe(parse(c));
    if (const auto exception = exceptions.find(c.input); exception != exceptions.end()) {
      EXPECT_EQ(ours, exception->second) << c.input;
      EXPECT_NE(ours, describe(c)) << c.input << " is no exception any more";
      exceptions.erase(exception);
      continue;
    }
    if (ours != describe(c)) {
      ++mismatches;
      ADD_FAILURE() << ::testing::PrintToString(c.input) << " against "
                    << ::testing::PrintToString(c.base.value_or("(none)")) << "\n  ours:     " << ours
                    << "\n  standard: " << describe(c);
    }
  }
  EXPECT_EQ(mismatches, 0);
  for (const auto& [input, ours] : exceptions) {
    ADD_FAILURE() << input << " is named as an exception but is not in the data";
  }
}

}  // namespace
}  // namespace veldcast::url
