// The run sequence of the real program: where the earlier feed is read from
// and where the new one goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "rss/render_feed.h"
#include "support/feed_files.h"
#include "support/log_capture.h"
#include "support/run_program.h"
#include "support/text_shape.h"
#include "tarnwell/archive_site.h"
#include "tarnwell/channel_metadata.h"

namespace veldcast {
namespace {

const tarnwell::ArchiveSite kSite = tarnwell::ArchiveSite::built_in();
const std::string kArchive = kSite.base_address();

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
                                kArchive + "/archives/show/1234/</link>" +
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

// An earlier feed as the program writes it, large enough to be written in
// several blocks: items of a few KiB, until the document spans four blocks.
std::string feed_of_several_blocks() {
  std::vector<Item> items;
  std::string document;
  while (document.size() < 4 * kFeedBlockSize) {
    const std::string episode = std::to_string(1098 + items.size());
    const std::string mp3 = "https://media.tarnwell.example/" + episode + ".mp3";
    Item item;
    item.guid = mp3;
    item.title = "Blues & Gospel <" + episode + ">";
    item.pub_date = 1638608400 + 604800 * static_cast<std::int64_t>(items.size());
    item.link = kArchive + "/archives/show/" + episode + "/";
    item.image_url = "https://images.tarnwell.example/" + episode + ".jpg";
    item.enclosure = {mp3, 58152311};
    item.description = std::string(4000, 'd') + " & caf\xC3\xA9\n";
    items.push_back(std::move(item));
    if (items.size() % 64 == 0) document = render_feed(tarnwell::make_channel(kSite, items)).value();
  }
  return document;
}

// `feed` without the text of its lastBuildDate, the one part a run changes.
std::string without_build_date(std::string feed) {
  const std::size_t begin = feed.find("<lastBuildDate>");
  const std::size_t end = feed.find("</lastBuildDate>");
  if (begin != std::string::npos && end != std::string::npos) feed.erase(begin, end - begin);
  return feed;
}

// `feed` with the pubDate text of its item in the middle replaced by `date`.
std::string with_middle_date(std::string feed, const std::string& date) {
  std::vector<std::size_t> dates;
  const std::string_view tag = "<pubDate>";
  for (std::size_t at = feed.find(tag); at != std::string::npos; at = feed.find(tag, at + 1)) {
    dates.push_back(at + tag.size());
  }
  const std::size_t middle = dates.at(dates.size() / 2);
  return feed.replace(middle, feed.find("</pubDate>", middle) - middle, date);
}

// The program renders the feed straight into its destination, block by block;
// the result is the document, byte for byte.
TEST(BlockOutput, FeedOfSeveralBlocksIsRewrittenUnchanged) {
  const std::string earlier = feed_of_several_blocks();
  for (const std::vector<std::string>& args : {std::vector<std::string>{"feed.xml"},
                                               std::vector<std::string>{"-i", "feed.xml"}}) {
    TemporaryDirectory directory;
    write_file(directory / "feed.xml", earlier);
    const ProgramResult result = run_veldcast(args, directory.path());
    const bool to_file = args.size() == 1;
    EXPECT_EQ(result.exit_status, 0) << args.back();
    const std::string written = to_file ? read_file(directory / "feed.xml") : result.out;
    EXPECT_EQ(written.size(), earlier.size()) << args.back();
    EXPECT_TRUE(without_build_date(written) == without_build_date(earlier)) << args.back();
    if (to_file) {
      EXPECT_EQ(result.out, "");
    }
  }
}

// A date beyond the year 9999 (the last second of 9999 an hour west of UTC)
// could not be written back, so it is refused as it is read, even in the middle
// of a feed of several blocks: the run fails before the first byte of the
// feed, wherever it goes, and the earlier feed stays as it was.
TEST(BlockOutput, DateThatCannotBeWrittenHalfWayWritesNothing) {
  const std::string earlier = with_middle_date(feed_of_several_blocks(), "Fri, 31 Dec 9999 23:30:00 -0100");
  const std::vector<std::string> command_lines[] = {
      {"feed.xml"}, {"-i", "feed.xml"}, {"-i", "feed.xml", "new.xml"}};
  for (const std::vector<std::string>& args : command_lines) {
    TemporaryDirectory directory;
    write_file(directory / "feed.xml", earlier);
    const ProgramResult result = run_veldcast(args, directory.path());
    EXPECT_EQ(result.exit_status, 1) << args.back();
    EXPECT_TRUE(result.err.ends_with("Error: ParseError(\"input is out of range\")\n"))
        << args.back() << "\n" << result.err;
    EXPECT_EQ(result.out, "") << args.back();
    EXPECT_TRUE(read_file(directory / "feed.xml") == earlier) << args.back();
    EXPECT_EQ(entries(directory.path()), std::set<std::string>{"feed.xml"}) << args.back();
  }
}

}  // namespace
}  // namespace veldcast
