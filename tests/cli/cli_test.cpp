#include "cli/cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/text_shape.h"

namespace veldcast::cli {
namespace {

using testing::ProgramResult;
using testing::ProgramRun;
using testing::TemporaryDirectory;
using testing::run_program;
using testing::run_veldcast;

constexpr const char* kUsageTail =
    "\n\nUSAGE:\n    veldcast [FLAGS] [OPTIONS] [output]\n\nFor more information try --help\n";

std::expected<CommandLine, ParseExit> parse(const std::vector<std::string>& args) {
  std::vector<std::string> argv(args.size() + 1);
  argv[0] = "/usr/bin/veldcast";
  std::copy(args.begin(), args.end(), argv.begin() + 1);
  return parse_command_line(argv);
}

TEST(ParseCommandLine, AcceptsTheWrittenForms) {
  struct Case {
    std::vector<std::string> args;
    unsigned verbosity;
    bool quiet;
    bool version;
    std::optional<std::string> input;
    std::optional<std::string> output;
  };
  const Case cases[] = {
      {{}, 0, false, false, {}, {}},
      {{"-vvv"}, 3, false, false, {}, {}},
      {{"-v", "-v"}, 2, false, false, {}, {}},
      {{"-vv", "-v", "-vvvv"}, 7, false, false, {}, {}},
      {{"-qv"}, 1, true, false, {}, {}},
      {{"-vqv"}, 2, true, false, {}, {}},
      {{"--version", "-q", "out.xml"}, 0, true, true, {}, "out.xml"},
      {{"-i", "old.xml"}, 0, false, false, "old.xml", {}},
      {{"--input", "old.xml"}, 0, false, false, "old.xml", {}},
      {{"--input=old.xml"}, 0, false, false, "old.xml", {}},
      {{"--input=a=b"}, 0, false, false, "a=b", {}},
      {{"-iold.xml"}, 0, false, false, "old.xml", {}},
      {{"-i=old.xml"}, 0, false, false, "old.xml", {}},
      {{"-vqiold.xml"}, 1, true, false, "old.xml", {}},
      {{"-qi", "old.xml"}, 0, true, false, "old.xml", {}},
      {{"-i", "-"}, 0, false, false, "-", {}},
      {{"--input="}, 0, false, false, "", {}},
      {{"-i", ""}, 0, false, false, "", {}},
      {{"new.xml", "-i", "old.xml"}, 0, false, false, "old.xml", "new.xml"},
      {{"-"}, 0, false, false, {}, "-"},
      {{""}, 0, false, false, {}, ""},
      {{"--", "-v"}, 0, false, false, {}, "-v"},
      {{"-v", "--", "--"}, 1, false, false, {}, "--"},
      {{"caf\xc3\xa9.xml"}, 0, false, false, {}, "caf\xc3\xa9.xml"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += " [" + arg + "]";
    auto parsed = parse(c.args);
    ASSERT_TRUE(parsed.has_value()) << line << "\n" << parsed.error().text;
    EXPECT_EQ(parsed->verbosity, c.verbosity) << line;
    EXPECT_EQ(parsed->quiet, c.quiet) << line;
    EXPECT_EQ(parsed->version, c.version) << line;
    EXPECT_EQ(parsed->input, c.input) << line;
    EXPECT_EQ(parsed->output, c.output) << line;
  }
}

TEST(StripFileUrl, RemovesExactlyOneLowerCasePrefix) {
  const std::pair<std::string, std::string> cases[] = {
      {"file:///srv/feeds/tarnwell.xml", "/srv/feeds/tarnwell.xml"},
      {"file://tarnwell.xml", "tarnwell.xml"},
      {"file://-", "-"},
      {"file://", ""},
      {"file://file://x.xml", "file://x.xml"},
      {"FILE:///tmp/tarnwell.xml", "FILE:///tmp/tarnwell.xml"},
      {"file:/x.xml", "file:/x.xml"},
      {"tarnwell.xml", "tarnwell.xml"},
      {"", ""},
  };
  for (const auto& [value, path] : cases) EXPECT_EQ(strip_file_url(value), path) << value;
}

// Errors reach the user through the real program: exact report, status 1,
// nothing on standard output and nothing created in the working directory.
TEST(CommandLineErrors, ReportExactTextAndStatusOne) {
  struct Case {
    std::vector<std::string> args;
    std::string description;
  };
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
    TemporaryDirectory directory;
    std::string line;
    for (const std::string& arg : c.args) line += " [" + arg + "]";
    const ProgramResult result = run_veldcast(c.args, directory.path());
    EXPECT_EQ(result.err, "error: " + c.description + kUsageTail) << line;
    EXPECT_EQ(result.exit_status, 1) << line;
    EXPECT_EQ(result.out, "") << line;
    EXPECT_TRUE(std::filesystem::is_empty(directory.path())) << line;
  }
}

TEST(HelpScreen, PrintedOnStandardOutputWithStatusZero) {
  const std::string expected = testing::read_file(VELDCAST_TEST_DATA_DIR "/help.txt");
  const std::vector<std::string> command_lines[] = {
      {"-h"}, {"--help"}, {"-qh"}, {"--bogus", "-q", "-q", "--help"}, {"--version", "-h"}, {"-i", "-h"},
  };
  for (const auto& args : command_lines) {
    TemporaryDirectory directory;
    const ProgramResult result = run_veldcast(args, directory.path());
    EXPECT_EQ(result.out, expected) << args.front();
    EXPECT_EQ(result.err, "") << args.front();
    EXPECT_EQ(result.exit_status, 0) << args.front();
    EXPECT_TRUE(std::filesystem::is_empty(directory.path()));
  }
}

TEST(HelpScreen, ValuesAfterDoubleDashAreNotFlags) {
  TemporaryDirectory directory;
  ProgramResult result = run_veldcast({"-q", "--", "-h"}, directory.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(std::filesystem::is_regular_file(directory / "-h"));
}

// The usage line names the program as it was invoked; the rest keeps "veldcast".
TEST(HelpScreen, UsageLineUsesTheInvokedName) {
  TemporaryDirectory directory;
  const std::filesystem::path link = directory / "tarnwell-feed";
  std::filesystem::create_symlink(VELDCAST_BINARY, link);

  std::string expected = testing::read_file(VELDCAST_TEST_DATA_DIR "/help.txt");
  const std::string usage = "\n    veldcast [FLAGS]";
  expected.replace(expected.find(usage), usage.size(), "\n    tarnwell-feed [FLAGS]");

  ProgramRun run;
  run.executable = link.string();
  run.args = {"--help"};
  ProgramResult result = run_program(run);
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.exit_status, 0);

  run.args = {"--bogus"};
  result = run_program(run);
  EXPECT_EQ(result.err,
            "error: Found argument '--bogus' which wasn't expected, or isn't valid in this context\n\n"
            "USAGE:\n    tarnwell-feed [FLAGS] [OPTIONS] [output]\n\nFor more information try --help\n");
}

TEST(HelpScreen, WrapsAtOneHundredTwentyColumns) {
  const std::string screen = testing::read_file(VELDCAST_TEST_DATA_DIR "/help.txt");
  std::size_t start = 0;
  while (start < screen.size()) {
    const std::size_t end = screen.find('\n', start);
    EXPECT_LE(end - start, 120u) << screen.substr(start, end - start);
    start = end + 1;
  }
}

TEST(VersionFlag, PrintsTheVersionLineOnStandardErrorWithStatusOne) {
  const std::vector<std::string> command_lines[] = {
      {"--version"}, {"-q", "--version"}, {"-vvv", "--version", "-i", "old.xml", "new.xml"},
  };
  for (const auto& args : command_lines) {
    TemporaryDirectory directory;
    const ProgramResult result = run_veldcast(args, directory.path());
    EXPECT_TRUE(testing::has_shape(result.err, "veldcast 0.1.1 [**********] ####-##-## ##:##:## UTC\n"))
        << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(std::filesystem::is_empty(directory.path()));
  }
}

}  // namespace
}  // namespace veldcast::cli
