#include "http/http_error.h"

#include <gtest/gtest.h>

#include <string>

namespace veldcast::http {
namespace {

TEST(HttpError, DebugRenderingNamesTheKind) {
  struct Case {
    ErrorKind kind;
    std::string debug;
  };
  const Case cases[] = {
      {ErrorKind::kBuilder, R"(Error(Builder("say \"x\"")))"},
      {ErrorKind::kConnect, R"(Error(Connect("say \"x\"")))"},
      {ErrorKind::kTls, R"(Error(Tls("say \"x\"")))"},
      {ErrorKind::kTimeout, R"(Error(Timeout("say \"x\"")))"},
      {ErrorKind::kRedirect, R"(Error(Redirect("say \"x\"")))"},
      {ErrorKind::kRequest, R"(Error(Request("say \"x\"")))"},
      {ErrorKind::kProtocol, R"(Error(Protocol("say \"x\"")))"},
      {ErrorKind::kBody, R"(Error(Body("say \"x\"")))"},
      {ErrorKind::kJson, R"(Error(Json("say \"x\"")))"},
  };
  for (const Case& c : cases) {
    const Error error = make_error(c.kind, "say \"x\"");
    EXPECT_EQ(error.kind(), Error::Kind::kHttp);
    EXPECT_EQ(error.display(), "say \"x\"");
    EXPECT_EQ(error.debug(), c.debug);
  }
  EXPECT_EQ(debug_rendering(ErrorKind::kJson, R"(Error("expected value", line: 1, column: 1))"),
            R"(Error(Json(Error("expected value", line: 1, column: 1))))");
}

}  // namespace
}  // namespace veldcast::http
