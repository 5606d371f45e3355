// check_veldcast as a monitoring system runs it: one line on standard output,
// nothing on standard error, the state as exit status.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/wall_clock.h"
#include "rss/render_feed.h"
#include "support/run_program.h"

namespace veldcast::check {
namespace {

using testing::ProgramResult;
using testing::ProgramRun;
using testing::TemporaryDirectory;

constexpr std::int64_t kDay = 86'400;

ProgramResult run_check(std::vector<std::string> args) {
  ProgramRun run;
  run.executable = CHECK_VELDCAST_BINARY;
  run.args = std::move(args);
  return run_program(run);
}

// A feed as veldcast writes it, of one episode (two items) published `age`
// seconds ago, the second hour with length `second_length`.
std::string feed_published_ago(std::int64_t age, std::uint64_t second_length = 57'600'000) {
  Channel channel;
  channel.items.resize(2);
  channel.items[0].pub_date = unix_seconds_now() - age;
  channel.items[0].enclosure.length = 57'600'000;
  channel.items[1].pub_date = unix_seconds_now() - age;
  channel.items[1].enclosure.length = second_length;
  auto document = render_feed(channel);
  EXPECT_TRUE(document);
  return document.value_or("");
}

TEST(CheckVeldcast, GivesEachStateAsItsExitStatus) {
  TemporaryDirectory directory;
  const struct {
    const char* name;
    std::string content;  // the feed file's; none for "missing"
    std::vector<std::string> args;
    int status;
    std::string line_start;
    std::string line_end;
  } cases[] = {
      {"fresh", feed_published_ago(kDay), {}, 0, "VELDCAST OK - newest item published ",
       "; 2 items | age="},
      {"a week and a half", feed_published_ago(10 * kDay), {}, 1, "VELDCAST WARNING - newest item published ",
       " (more than 8); 2 items | age="},
      {"a length 0", feed_published_ago(kDay, 0), {}, 1, "VELDCAST WARNING - newest item published ",
       "; 2 items, length 0 in 1 of the 2 newest | age="},
      {"three weeks", feed_published_ago(21 * kDay), {}, 2, "VELDCAST CRITICAL - newest item published ",
       " (more than 15); 2 items | age="},
      {"three weeks, limits of a month", feed_published_ago(21 * kDay), {"-w", "30", "-c", "40"}, 0,
       "VELDCAST OK - ", "; 2 items | age="},
      {"damaged", "<rss><channel><item>", {}, 2, "VELDCAST CRITICAL - ", " is damaged at 1:21 Unexpected end of stream: still inside the root element\n"},
      {"missing", "", {}, 2, "VELDCAST CRITICAL - cannot open ", ": No such file or directory\n"},
      {"bad limit", feed_published_ago(kDay), {"-c", "two"}, 3,
       "VELDCAST UNKNOWN - -c takes a whole number of days", "not 'two'\n"},
  };
  for (const auto& c : cases) {
    const std::string feed = (directory / (std::string(c.name) + ".xml")).string();
    if (std::string(c.name) != "missing") testing::write_file(feed, c.content);
    std::vector<std::string> args = c.args;
    args.push_back("file://" + feed);
    const ProgramResult result = run_check(args);
    EXPECT_EQ(result.exit_status, c.status) << c.name << ": " << result.out;
    EXPECT_TRUE(result.out.starts_with(c.line_start)) << c.name << ": " << result.out;
    EXPECT_NE(result.out.find(c.line_end), std::string::npos) << c.name << ": " << result.out;
    EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << c.name << ": " << result.out;
    EXPECT_EQ(result.err, "") << c.name;
  }
}

// The man page is made from this screen, and from the file where a cross
// build cannot run the program.
TEST(CheckVeldcast, PrintsTheHelpScreenOfItsFile) {
  const ProgramResult result = run_check({"--help"});
  EXPECT_EQ(result.out, testing::read_file(VELDCAST_TEST_DATA_DIR "/check_veldcast-help.txt"));
  EXPECT_EQ(result.exit_status, 0);
}

}  // namespace
}  // namespace veldcast::check
