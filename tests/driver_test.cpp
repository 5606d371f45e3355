// The run sequence of the real program: where the earlier feed is read from
// and where the new one goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "settings.h"
#include "support/feed_files.h"
#include "support/log_capture.h"
#include "support/run_program.h"
#include "support/text_shape.h"

namespace veldcast {
namespace {

namespace fs = std::filesystem;
using testing::entries;
using testing::is_feed;
using testing::lines_of;
using testing::logged;
using testing::make_earlier_feed;
using testing::ProgramResult;
using testing::TemporaryDirectory;
using testing::read_file;
using testing::run_veldcast;
using testing::write_file;

// The message of a log line, after "TIMESTAMP - LEVEL - ".
std::string message_of(const std::string& line) {
  const std::size_t first = line.find(" - ");
  const std::size_t second = line.find(" - ", first + 3);
  return second == std::string::npos ? "" : line.substr(second + 3);
}

TEST(FeedDestination, FollowsTheOutputValue) {
  struct Case {
    std::vector<std::string> args;  // "@" stands for the working directory
    std::string debug_line;
    std::string feed_file;  // empty: the feed goes to standard output
  };
  const Case cases[] = {
      {{}, "Using default for feed output", ""},
      {{"-"}, "Using stdout for feed output", ""},
      {{"file://-"}, "Using stdout for feed output", ""},
      {{"feed.xml"}, "Opening feed.xml for feed output", "feed.xml"},
      {{"file://feed.xml"}, "Opening feed.xml for feed output", "feed.xml"},
      {{"file://@/feed.xml"}, "Opening @/feed.xml for feed output", "feed.xml"},
      {{"FILE:///feed.xml"}, "Opening FILE:///feed.xml for feed output", "FILE:/feed.xml"},
      {{"-i", "old.xml", "new.xml"}, "Opening new.xml for feed output", "new.xml"},
  };
  for (const Case& c : cases) {
    TemporaryDirectory directory;
    fs::create_directory(directory / "FILE:");
    const std::string here = directory.path().string();
    std::vector<std::string> args{"-vvv"};
    std::string line;
    for (std::string arg : c.args) {
      if (auto at = arg.find('@'); at != std::string::npos) arg.replace(at, 1, here);
      args.push_back(arg);
      line += " " + arg;
    }
    std::string debug_line = c.debug_line;
    if (auto at = debug_line.find('@'); at != std::string::npos) debug_line.replace(at, 1, here);

    const ProgramResult result = run_veldcast(args, directory.path());
    EXPECT_EQ(result.exit_status, 0) << line << "\n" << result.err;
    EXPECT_TRUE(logged(result.err, "DEBUG", debug_line)) << line << "\n" << result.err;
    if (c.feed_file.empty()) {
      EXPECT_TRUE(is_feed(result.out)) << line;
      EXPECT_EQ(entries(directory.path()), std::set<std::string>{"FILE:"}) << line;
    } else {
      EXPECT_EQ(result.out, "") << line;
      EXPECT_TRUE(is_feed(read_file(directory / c.feed_file))) << line;
    }
  }
}

// "-" as the earlier feed names a file in the working directory, also where it
// means standard output for the new feed; standard input is never read.
TEST(EarlierFeed, DashNamesAFileInTheWorkingDirectory) {
  const std::string title = "From the file named dash";
  const std::string dash_feed = "<rss><channel><item><title>" + title + "</title><link>" +
                                std::string(ARCHIVE_BASE_URL) + "/archives/show/1234/</link>" +
                                "<pubDate>Sat, 04 Dec 2021 09:00:00 +0000</pubDate></item></channel></rss>";
  struct Case {
    std::vector<std::string> args;
    std::string feed_file;  // empty: the feed goes to standard output
  };
  const Case cases[] = {
      {{"-"}, ""},
      {{"file://-"}, ""},
      {{"-i", "-"}, ""},
      {{"-i", "file://-"}, ""},
      {{"-i", "-", "new.xml"}, "new.xml"},
  };
  for (const Case& c : cases) {
    TemporaryDirectory directory;
    write_file(directory / "-", dash_feed);
    std::vector<std::string> args{"-vvv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult result = run_veldcast(args, directory.path());
    const std::string label = c.args.back();
    EXPECT_EQ(result.exit_status, 0) << label << "\n" << result.err;
    EXPECT_TRUE(logged(result.err, "DEBUG", "Using 1234 as last episode synced")) << label << "\n" << result.err;
    const std::string feed = c.feed_file.empty() ? result.out : read_file(directory / c.feed_file);
    EXPECT_NE(feed.find("<title>" + title + "</title>"), std::string::npos) << label;
    EXPECT_EQ(read_file(directory / "-"), dash_feed) << label;
  }
}

TEST(FeedDestination, UntroubledRunLogsNothing) {
  TemporaryDirectory directory;
  const ProgramResult result = run_veldcast({"feed.xml"}, directory.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(entries(directory.path()), std::set<std::string>{"feed.xml"});
}

TEST(FeedDestination, ExplicitInputIsLeftUnchanged) {
  TemporaryDirectory directory;
  const std::string earlier = make_earlier_feed(directory / "old.xml");
  const ProgramResult result = run_veldcast({"-i", "file://old.xml", "new.xml"}, directory.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(read_file(directory / "old.xml"), earlier);
  EXPECT_TRUE(is_feed(read_file(directory / "new.xml")));
  EXPECT_EQ(entries(directory.path()), (std::set<std::string>{"new.xml", "old.xml"}));
}

TEST(FeedDestination, ExecutionTimeIsTheLastLogLine) {
  TemporaryDirectory directory;
  const ProgramResult result = run_veldcast({"-vvvv", "feed.xml"}, directory.path());
  const std::vector<std::string> lines = lines_of(result.err);
  ASSERT_FALSE(lines.empty());
  const std::string message = message_of(lines.back());
  ASSERT_TRUE(message.starts_with("Execution time: ") && message.ends_with("s")) << message;
  const std::string seconds = message.substr(16, message.size() - 17);
  // Shortest form: digits, and a fraction only where it is not zero.
  const bool whole = !seconds.empty() && seconds.find_first_not_of("0123456789") == std::string::npos;
  const bool fraction = testing::has_shape(seconds, "#.#") || testing::has_shape(seconds, "#.##") ||
                        testing::has_shape(seconds, "#.###");
  EXPECT_TRUE(whole || (fraction && !seconds.ends_with('0'))) << seconds;
}

TEST(FeedDestination, NoExecutionTimeBelowDebug) {
  TemporaryDirectory directory;
  const ProgramResult result = run_veldcast({"-vv", "feed.xml"}, directory.path());
  EXPECT_EQ(result.err.find("Execution time"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace veldcast
