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
  Error error = tagged_error(Error::Kind::kParse, "ParseIntError", "say \"x\"\n");
  EXPECT_EQ(error.kind(), Error::Kind::kParse);
  EXPECT_EQ(error.display(), "say \"x\"\n");
  EXPECT_EQ(error.debug(), R"(ParseIntError("say \"x\"\n"))");
}

TEST(IoError, RendersContextAndSystemMessage) {
  Error error = io_error("Opening x", ENOENT);
  EXPECT_EQ(error.kind(), Error::Kind::kIo);
  EXPECT_EQ(error.display(), "Opening x: No such file or directory");
  EXPECT_EQ(error.debug(),
            R"(Os { context: "Opening x", code: 2, message: "No such file or directory" })");
}

}  // namespace
}  // namespace veldcast
