#include "http/url.h"

#include <gtest/gtest.h>

#include <string>

namespace veldcast::http {
namespace {

TEST(UrlParse, NormalisesAbsoluteUrls) {
  struct Case {
    std::string text;
    std::string normalised;
  };
  const Case cases[] = {
      {"http://example.com", "http://example.com/"},
      {"HTTP://example.com/a/./b/../c", "http://example.com/a/c"},
      {"  https://example.com/x\t\n ", "https://example.com/x"},
      {"http://example.com/a b?c d", "http://example.com/a%20b?c%20d"},
      {"http://example.com/caf\xc3\xa9.mp3", "http://example.com/caf%c3%a9.mp3"},
      {"http://user:pass@example.com:8080/x?y#z", "http://user:pass@example.com:8080/x?y#z"},
      {"file:///etc/passwd", "file:///etc/passwd"},
      {"ftp://example.com/x", "ftp://example.com/x"},
  };
  for (const Case& c : cases) {
    auto url = Url::parse(c.text);
    ASSERT_TRUE(url) << c.text << ": " << url.error().display();
    EXPECT_EQ(url->text(), c.normalised) << c.text;
  }
}

TEST(UrlParse, RejectsWhatIsNotAnAbsoluteUrl) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"/media/episode.mp3", "Bad scheme"},
      {"media/episode.mp3", "Bad scheme"},
      {"//example.com/episode.mp3", "Bad scheme"},
      {"", "Bad scheme"},
      {"http://", "No host part in the URL"},
      {"http://:80/x", "No host part in the URL"},
      {"http://example.com:99999/x", "Port number was not a decimal number between 0 and 65535"},
      {"http://exa mple.com/x", "Bad hostname"},
      {std::string("http://example.com/a\0b", 22), "Malformed input to a URL function"},
  };
  for (const Case& c : cases) {
    auto url = Url::parse(c.text);
    ASSERT_FALSE(url) << c.text;
    EXPECT_EQ(url.error().display(), c.message) << c.text;
    EXPECT_EQ(url.error().debug(), "Error(Builder(\"" + c.message + "\"))") << c.text;
  }
}

}  // namespace
}  // namespace veldcast::http
