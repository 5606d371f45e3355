// The help screen, as the real program prints it.
#include "cli/cli_help.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace veldcast::cli {
namespace {

using testing::ProgramResult;
using testing::ProgramRun;
using testing::TemporaryDirectory;
using testing::run_program;
using testing::run_veldcast;

TEST(HelpScreen, PrintedOnStandardOutputWithStatusZero) {
  const std::string expected = testing::read_file(VELDCAST_TEST_DATA_DIR "/help.txt");
  // Help wins over whatever surrounds it. The unknown flag and the repeated -q would each be an
  // error without --help after them, --version before -h does not take over, and -h after -i is
  // not swallowed as the missing input value.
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
  // After "--" the text "-h" is an ordinary output path, so the feed lands in a file of that name
  // and standard output stays empty.
  TemporaryDirectory directory;
  ProgramResult result = run_veldcast({"-q", "--", "-h"}, directory.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(std::filesystem::is_regular_file(directory / "-h"));
}

// The usage line names the program as it was invoked; the rest keeps "veldcast".
TEST(HelpScreen, UsageLineUsesTheInvokedName) {
  TemporaryDirectory directory;
  // A symbolic link runs the same binary under another name, without a copy.
  const std::filesystem::path link = directory / "tarnwell-feed";
  std::filesystem::create_symlink(VELDCAST_BINARY, link);

  std::string expected = testing::read_file(VELDCAST_TEST_DATA_DIR "/help.txt");
  // The leading newline and four spaces tie the match to the usage line, so other mentions of
  // veldcast are left alone. The text must occur in help.txt, because replace throws
  // std::out_of_range when find returns npos.
  const std::string usage = "\n    veldcast [FLAGS]";
  expected.replace(expected.find(usage), usage.size(), "\n    tarnwell-feed [FLAGS]");

  ProgramRun run;
  run.executable = link.string();
  run.args = {"--help"};
  ProgramResult result = run_program(run);
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.exit_status, 0);

  // Error reports carry the invoked name as well. Only the arguments change here; the link stays
  // the executable.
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
    // The search relies on a newline after each line of help.txt, the last one included. The
    // length leaves that newline out and counts bytes, so a line of exactly 120 passes.
    const std::size_t end = screen.find('\n', start);
    EXPECT_LE(end - start, 120u) << screen.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
}  // namespace veldcast::cli
