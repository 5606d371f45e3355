/*
 * Runs the argument parser of check_veldcast in the test process on two tables of command lines,
 * each passed through a helper that puts a program path in front. Arguments that fit give options,
 * compared field by field. Any others, with help and version among them, give the error side of
 * the std::expected, which holds the whole text to print, the exit status and the choice of
 * stream.
 */
#include "check/check_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"

namespace veldcast::check {
namespace {

// The parser takes a whole argv, program name first, so the tables can list just the arguments
// after it.
std::expected<CheckOptions, cli::ParseExit> parse(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/lib/nagios/plugins/check_veldcast"};
  argv.insert(argv.end(), args.begin(), args.end());
  return parse_check_command_line(argv);
}

TEST(ParseCheckCommandLine, TakesLimitsAndTheFeed) {
  const struct {
    std::vector<std::string> args;
    std::uint64_t warning_days;
    std::uint64_t critical_days;
    std::string feed_path;
  } cases[] = {
      {{}, 8, 15, "/var/lib/veldcast/tarnwell.xml"},
      {{"-w", "3", "-c", "5", "/srv/feed.xml"}, 3, 5, "/srv/feed.xml"},
      {{"--warning=2", "--critical", "2", "file:///srv/feed.xml"}, 2, 2, "/srv/feed.xml"},
      {{"-w0", "-c", "0"}, 0, 0, "/var/lib/veldcast/tarnwell.xml"},
      {{"-c", "1000000", "--", "-feed.xml"}, 8, 1'000'000, "-feed.xml"},
  };
  for (const auto& c : cases) {
    const auto options = parse(c.args);
    ASSERT_TRUE(options) << options.error().text;
    EXPECT_EQ(options->warning_days, c.warning_days);
    EXPECT_EQ(options->critical_days, c.critical_days);
    EXPECT_EQ(options->feed_path, c.feed_path);
  }
}

// A command line that does not fit is UNKNOWN, in the one line a monitoring
// system reads; help and version are for people.
TEST(ParseCheckCommandLine, EndsEarlyForHelpVersionAndBadArguments) {
  const std::string help = testing::read_file(VELDCAST_TEST_DATA_DIR "/check_veldcast-help.txt");
  // Help wins even after a bad value, as in "-w x -h". The limits are compared once defaults are
  // filled in, so "-w 16" alone fails against the default critical age of 15.
  const struct {
    std::vector<std::string> args;
    std::string text;
    int status;
  } cases[] = {
      {{"--help"}, help, 0},
      {{"-w", "x", "-h"}, help, 0},
      {{"-V"}, "check_veldcast 0.1.1\n", 0},
      {{"-w", "16"},
       "VELDCAST UNKNOWN - the warning age (-w 16) is above the critical age (-c 15)\n", 3},
      {{"-w", "1.5"},
       "VELDCAST UNKNOWN - -w takes a whole number of days from 0 to 1000000, not '1.5'\n", 3},
      {{"-c", "1000001"},
       "VELDCAST UNKNOWN - -c takes a whole number of days from 0 to 1000000, not '1000001'\n", 3},
      {{"-c", ""}, "VELDCAST UNKNOWN - -c takes a whole number of days from 0 to 1000000, not ''\n", 3},
      {{"-c"},
       "VELDCAST UNKNOWN - The argument '--critical <days>' requires a value but none was supplied"
       " (see check_veldcast --help)\n",
       3},
      {{"-x"},
       "VELDCAST UNKNOWN - Found argument '-x' which wasn't expected, or isn't valid in this context"
       " (see check_veldcast --help)\n",
       3},
      {{"a.xml", "b.xml"},
       "VELDCAST UNKNOWN - Found argument 'b.xml' which wasn't expected, or isn't valid in this context"
       " (see check_veldcast --help)\n",
       3},
      {{"-w", "1", "-w", "2"},
       "VELDCAST UNKNOWN - The argument '--warning <days>' was provided more than once, but cannot be used"
       " multiple times (see check_veldcast --help)\n",
       3},
  };
  for (const auto& c : cases) {
    const auto options = parse(c.args);
    // Naming the case by its first argument needs a non-empty list in every row of this table.
    ASSERT_FALSE(options) << c.args.front();
    EXPECT_EQ(options.error().text, c.text);
    EXPECT_EQ(options.error().status, c.status) << c.text;
    EXPECT_TRUE(options.error().to_stdout) << c.text;
  }
}

}  // namespace
}  // namespace veldcast::check
