/*
 * Pins down the exact text that quote_literal and the Error factories produce. Each error test
 * builds its errors through static factories and compares the kind, the display() text, which
 * reads as plain prose, and the debug() text, which wraps the quoted message in a tag or a set of
 * named fields. The escapes are covered in full on quote_literal alone; messages with quotes,
 * backslashes or line feeds then show that debug() applies them too.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace veldcast {
namespace {

TEST(QuoteLiteral, EscapesLikeAStringLiteral) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"line\nfeed\r\t", R"("line\nfeed\r\t")"},
      {std::string("nul\0", 4), R"("nul\0")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_literal(c.text), c.quoted) << c.text;
}

TEST(TaggedError, QuotesTheMessageInsideTheTag) {
  struct Case {
    Error error;
    Error::Kind kind;
    std::string debug;
  };
  const std::string message = "say \"x\"\n";
  // Four of the factories share kParse, so only the tag in debug() tells their errors apart.
  const Case cases[] = {
      {Error::integer_parse(message), Error::Kind::kParse, R"(ParseIntError("say \"x\"\n"))"},
      {Error::date_parse(message), Error::Kind::kParse, R"(ParseError("say \"x\"\n"))"},
      {Error::date_format(message), Error::Kind::kParse, R"(Format("say \"x\"\n"))"},
      {Error::regex(message), Error::Kind::kParse, R"(RegexError("say \"x\"\n"))"},
      {Error::xml(message), Error::Kind::kXml, R"(Xml("say \"x\"\n"))"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.kind(), c.kind) << c.debug;
    EXPECT_EQ(c.error.display(), "say \"x\"\n");
    EXPECT_EQ(c.error.debug(), c.debug);
  }
}

TEST(IoError, RendersContextAndSystemMessage) {
  // Code 2 and its wording are what Linux gives for ENOENT.
  const Error error = Error::io("Opening x", ENOENT);
  EXPECT_EQ(error.kind(), Error::Kind::kIo);
  EXPECT_EQ(error.display(), "Opening x: No such file or directory");
  EXPECT_EQ(error.debug(),
            R"(Os { context: "Opening x", code: 2, message: "No such file or directory" })");
}

TEST(HttpError, DebugRenderingNamesTheKind) {
  struct Case {
    HttpErrorKind kind;
    std::string debug;
  };
  const Case cases[] = {
      {HttpErrorKind::kBuilder, R"(Error(Builder("say \"x\"")))"},
      {HttpErrorKind::kConnect, R"(Error(Connect("say \"x\"")))"},
      {HttpErrorKind::kTls, R"(Error(Tls("say \"x\"")))"},
      {HttpErrorKind::kTimeout, R"(Error(Timeout("say \"x\"")))"},
      {HttpErrorKind::kRedirect, R"(Error(Redirect("say \"x\"")))"},
      {HttpErrorKind::kRequest, R"(Error(Request("say \"x\"")))"},
      {HttpErrorKind::kProtocol, R"(Error(Protocol("say \"x\"")))"},
      {HttpErrorKind::kBody, R"(Error(Body("say \"x\"")))"},
  };
  for (const Case& c : cases) {
    const Error error = Error::http(c.kind, "say \"x\"");
    EXPECT_EQ(error.kind(), Error::Kind::kHttp);
    // The kind of failure shows in debug() only; display() is the bare message for every row.
    EXPECT_EQ(error.display(), "say \"x\"");
    EXPECT_EQ(error.debug(), c.debug);
  }
}

TEST(RecordDecodeError, PosesAsTheHttpClientsErrorAboutTheBodysJson) {
  const Error error = Error::record_decode("expected value", 1, 1);
  EXPECT_EQ(error.kind(), Error::Kind::kDecode);
  EXPECT_EQ(error.display(), "expected value at line 1 column 1");
  EXPECT_EQ(error.debug(), R"(Error(Json(Error("expected value", line: 1, column: 1))))");
}

// A refused record request reads like the decode error of its body and keeps the status apart.
TEST(RefusedRecordError, ReadsAsItsBodysDecodeErrorAndCarriesTheStatus) {
  const Error decode = Error::record_decode("expected value", 1, 1);
  // Both renderings equal those of the wrapped error, so only kind() and http_status() reveal the
  // refusal.
  const Error error = Error::refused_record(407, decode);
  EXPECT_EQ(error.kind(), Error::Kind::kRefusedRecord);
  EXPECT_EQ(error.display(), decode.display());
  EXPECT_EQ(error.debug(), decode.debug());
  EXPECT_EQ(error.http_status(), 407);
  // An error made without a status reports 0.
  EXPECT_EQ(decode.http_status(), 0);
}

TEST(FutureEpisodeError, RendersItsDetails) {
  const Error error = Error::future_episode("Found an unpublished episode");
  EXPECT_EQ(error.kind(), Error::Kind::kFutureEpisode);
  EXPECT_EQ(error.display(), "Found an unpublished episode");
  EXPECT_EQ(error.debug(), R"(FutureEpisodeError { details: "Found an unpublished episode" })");
}

TEST(FutureEpisodeError, QuotesDetailsInTheDebugRendering) {
  const Error error = Error::future_episode("say \"later\"\\\n");
  EXPECT_EQ(error.display(), "say \"later\"\\\n");
  EXPECT_EQ(error.debug(), R"(FutureEpisodeError { details: "say \"later\"\\\n" })");
}

}  // namespace
}  // namespace veldcast
