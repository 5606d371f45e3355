// The parser's error reports, as the real program prints them.
#include "cli/cli_parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace veldcast::cli {
namespace {

using testing::ProgramResult;
using testing::TemporaryDirectory;
using testing::run_veldcast;

// Follows each description directly, so a row's text must not end in a newline of its own.
constexpr const char* kUsageTail =
    "\n\nUSAGE:\n    veldcast [FLAGS] [OPTIONS] [output]\n\nFor more information try --help\n";

// Errors reach the user through the real program: exact report, status 1,
// nothing on standard output and nothing created in the working directory.
TEST(CommandLineErrors, ReportExactTextAndStatusOne) {
  struct Case {
    std::vector<std::string> args;
    // The part between "error: " and the usage tail. It can span two lines, as a suggestion adds a
    // second one that starts with a tab.
    std::string description;
  };
  // The rows also fix how the culprit is named and which error wins. In a cluster only the
  // offending letter is quoted, so "-vx" reports '-x', while a long flag is quoted whole,
  // "--version=yes" included. The input option appears as '--input <input>' even when typed as -i.
  // With "--bogus -q -q" the unknown flag comes first and hides the repetition. A value with
  // malformed UTF-8 is reported by its option or argument name, without its bytes, and a preceding
  // --version does not prevent that error.
  const Case cases[] = {
      {{"--bogus"}, "Found argument '--bogus' which wasn't expected, or isn't valid in this context"},
      {{"-V"}, "Found argument '-V' which wasn't expected, or isn't valid in this context"},
      {{"-vx"}, "Found argument '-x' which wasn't expected, or isn't valid in this context"},
      {{"--version=yes"},
       "Found argument '--version=yes' which wasn't expected, or isn't valid in this context"},
      {{"--inp", "old.xml"},
       "Found argument '--inp' which wasn't expected, or isn't valid in this context\n"
       "\tDid you mean '--input'?"},
      {{"--verison"},
       "Found argument '--verison' which wasn't expected, or isn't valid in this context\n"
       "\tDid you mean '--version'?"},
      {{"a.xml", "b.xml"}, "Found argument 'b.xml' which wasn't expected, or isn't valid in this context"},
      {{"a.xml", "--", "-v"}, "Found argument '-v' which wasn't expected, or isn't valid in this context"},
      {{"-i"}, "The argument '--input <input>' requires a value but none was supplied"},
      {{"--input"}, "The argument '--input <input>' requires a value but none was supplied"},
      {{"-i", "-q"}, "The argument '--input <input>' requires a value but none was supplied"},
      {{"-q", "-q"}, "The argument '-q' was provided more than once, but cannot be used multiple times"},
      {{"-vqq"}, "The argument '-q' was provided more than once, but cannot be used multiple times"},
      {{"--version", "--version"},
       "The argument '--version' was provided more than once, but cannot be used multiple times"},
      {{"-i", "a.xml", "--input=b.xml"},
       "The argument '--input <input>' was provided more than once, but cannot be used multiple times"},
      {{"--bogus", "-q", "-q"},
       "Found argument '--bogus' which wasn't expected, or isn't valid in this context"},
      {{"\xff.xml"}, "The value of '<output>' is not valid UTF-8"},
      {{"-i", "old\xc0\xaf.xml"}, "The value of '--input <input>' is not valid UTF-8"},
      {{"--input=\xed\xa0\x80"}, "The value of '--input <input>' is not valid UTF-8"},
      {{"file://\xf4\x90\x80\x80"}, "The value of '<output>' is not valid UTF-8"},
      {{"--version", "feed\xe2\x82"}, "The value of '<output>' is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    // A new directory for each row, so the emptiness check below speaks of this run alone.
    TemporaryDirectory directory;
    std::string line;
    for (const std::string& arg : c.args) line += " [" + arg + "]";
    const ProgramResult result = run_veldcast(c.args, directory.path());
    // Compares the entire error stream, so a stray log line before or after the report fails the
    // row too.
    EXPECT_EQ(result.err, "error: " + c.description + kUsageTail) << line;
    EXPECT_EQ(result.exit_status, 1) << line;
    EXPECT_EQ(result.out, "") << line;
    // Matters most for "a.xml b.xml": the first name is a usable output path, yet the error in the
    // second must stop the run before a.xml is created.
    EXPECT_TRUE(std::filesystem::is_empty(directory.path())) << line;
  }
}

}  // namespace
}  // namespace veldcast::cli
