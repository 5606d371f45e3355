// Publishing a feed, as the run's final write and every checkpoint do it: the
// whole document, or nothing, and which step stopped it.
#include "output/publish_feed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/feed_files.h"
#include "support/run_program.h"

namespace veldcast {
namespace {

using testing::read_file;
using testing::TemporaryDirectory;
using testing::write_file;

Channel channel_dated(std::int64_t pub_date) {
  Channel channel;
  channel.title = "Ulvane Tarnwell";
  channel.link = "http://archive.tarnwell.example";
  Item item;
  item.title = "Episode 1098 (hour 1)";
  item.pub_date = pub_date;
  item.enclosure = Enclosure{"http://media.tarnwell.example/1098-1.mp3", 1000};
  channel.items = {item, item};
  return channel;
}

TEST(PublishFeed, PublishesTheWholeDocumentOrNothing) {
  constexpr std::int64_t kWritable = 1636189200;
  constexpr std::int64_t kYear10000 = 253402300800;
  struct Case {
    const char* name;
    std::int64_t pub_date;
    bool to_full_device;  // else a feed file in the test's directory, holding an earlier feed
    std::optional<PublishStep> failed_at;
  };
  const std::vector<Case> cases = {
      {"a file is replaced by the feed", kWritable, false, std::nullopt},
      {"a date that cannot be written stops before the output", kYear10000, false, PublishStep::kPrepare},
      {"a device that refuses the text", kWritable, true, PublishStep::kWrite},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TemporaryDirectory directory;
    const std::filesystem::path path = test.to_full_device ? "/dev/full" : directory / "feed.xml";
    if (!test.to_full_device) write_file(path, "earlier feed");
    {
      auto output = FeedOutput::open(path.string());
      ASSERT_TRUE(output.has_value()) << output.error().debug();
      const auto published = publish_feed(channel_dated(test.pub_date), *output);
      if (!test.failed_at) {
        ASSERT_TRUE(published.has_value()) << published.error().error.debug();
        const std::string feed = read_file(path);
        EXPECT_TRUE(testing::is_feed(feed)) << feed;
        EXPECT_NE(feed.find("Sat, 06 Nov 2021 09:00:00 +0000"), std::string::npos) << feed;
        continue;
      }
      ASSERT_FALSE(published.has_value());
      EXPECT_EQ(published.error().step, *test.failed_at) << published.error().error.debug();
    }
    // Once the output is gone, so is its temporary file.
    if (test.to_full_device) continue;
    EXPECT_EQ(read_file(path), "earlier feed");
    EXPECT_EQ(testing::entries(directory.path()), std::set<std::string>{"feed.xml"});
  }
}

}  // namespace
}  // namespace veldcast
