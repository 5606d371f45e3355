#include "http/basic_authorization.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "url/url.h"

namespace veldcast::http {
namespace {

using url::Url;

TEST(BasicAuthorization, EncodesTheDecodedUserAndPassword) {
  struct Case {
    std::string url;
    std::optional<std::string> field;
  };
  const Case cases[] = {
      {"http://h.example/", std::nullopt},
      {"http://@h.example/", std::nullopt},
      {"http://user:secret@h.example/", "Authorization: Basic dXNlcjpzZWNyZXQ="},
      {"http://user@h.example/", "Authorization: Basic dXNlcjo="},     // user:
      {"http://:pw@h.example/", "Authorization: Basic OnB3"},           // :pw
      {"http://%C3%A9:p@h.example/", "Authorization: Basic w6k6cA=="},  // é:p in UTF-8
      // user:s:cret
      {"http://us%65r:s%3Acret@h.example/", "Authorization: Basic dXNlcjpzOmNyZXQ="},
  };
  for (const Case& c : cases) {
    auto url = Url::parse(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(basic_authorization_field(*url), c.field) << c.url;
  }
}

}  // namespace
}  // namespace veldcast::http
