/*
 * Reads feed files from a temporary directory and checks both outcomes of read_checked_feed().
 * Files that are missing, not regular, empty or damaged must give a critical status with an exact
 * message, while a feed written by render_feed() must come back with its dates and lengths intact.
 */
#include "check/read_checked_feed.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "rss/render_feed.h"
#include "support/run_program.h"

namespace veldcast::check {
namespace {

using testing::TemporaryDirectory;
using testing::write_file;

TEST(ReadCheckedFeed, FindsWhatIsWrongWithTheFile) {
  TemporaryDirectory directory;
  const std::string dir = directory.path().string();
  write_file(directory / "empty.xml", "");
  write_file(directory / "cut.xml", "<rss><channel><item><title>Hour 1</title>");
  write_file(directory / "entity.xml", "<rss><channel><item><title>&nbsp;</title></item></channel></rss>");
  write_file(directory / "date.xml", "<rss><channel><item><pubDate>yesterday</pubDate></item></channel></rss>");
  ASSERT_EQ(::mkfifo((directory / "fifo").c_str(), 0600), 0);
  // The empty name leaves the path ending in a slash, so the directory itself is opened. Positions
  // are line and column: cut.xml holds 41 characters, so its end is reported at 1:42, and the
  // entity follows 27 characters, at 1:28. The bad date sits in well-formed XML, and its message
  // has no position.
  const struct {
    std::string name;
    std::string text;
  } cases[] = {
      {"missing.xml", "cannot open " + dir + "/missing.xml: No such file or directory"},
      {"", dir + "/ is not a regular file"},
      // A FIFO without a writer would keep the check waiting.
      {"fifo", dir + "/fifo is not a regular file"},
      {"empty.xml", dir + "/empty.xml is empty"},
      {"cut.xml", dir + "/cut.xml is damaged at 1:42 Unexpected end of stream: still inside the root element"},
      {"entity.xml", dir + "/entity.xml is damaged at 1:28 undefined entity"},
      {"date.xml", dir + "/date.xml is damaged: input contains invalid characters"},
  };
  for (const auto& c : cases) {
    const auto items = read_checked_feed(dir + "/" + c.name);
    // The error may be read only when there is no value, so a case that succeeds has to stop the
    // test here.
    ASSERT_FALSE(items) << c.name;
    EXPECT_EQ(items.error().status, CheckStatus::kCritical) << c.name;
    EXPECT_EQ(items.error().text, c.text);
  }
}

TEST(ReadCheckedFeed, ReadsTheProgramsOwnFeed) {
  Channel channel;
  for (const std::int64_t pub_date : {1'700'000'000, 1'700'003'600}) {
    Item item;
    item.pub_date = pub_date;
    // One length is 0 to show that the reader passes it on as a value instead of refusing the
    // feed.
    item.enclosure.length = pub_date == 1'700'000'000 ? 0 : 57'600'000;
    channel.items.push_back(item);
  }
  const auto document = render_feed(channel);
  ASSERT_TRUE(document);
  TemporaryDirectory directory;
  write_file(directory / "tarnwell.xml", *document);

  const auto items = read_checked_feed((directory / "tarnwell.xml").string());
  ASSERT_TRUE(items) << items.error().text;
  // The size is asserted first because the lines below index both items, in the order they were
  // written.
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0].pub_date, 1'700'000'000);
  EXPECT_EQ((*items)[0].enclosure.length, 0u);
  EXPECT_EQ((*items)[1].pub_date, 1'700'003'600);
  EXPECT_EQ((*items)[1].enclosure.length, 57'600'000u);
}

}  // namespace
}  // namespace veldcast::check
