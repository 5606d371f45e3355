#include "tarnwell/checkpoint_writer.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/logging.h"
#include "output/feed_output.h"
#include "output/publish_feed.h"
#include "support/feed_files.h"
#include "support/log_capture.h"
#include "support/run_program.h"
#include "tarnwell/channel_metadata.h"

namespace veldcast::tarnwell {
namespace {

using namespace std::chrono_literals;
using Clock = CheckpointWriter::Clock;
using veldcast::testing::read_file;
using veldcast::testing::TemporaryDirectory;

const ArchiveSite kSite = ArchiveSite::built_in();

// Both items of each of `episodes` episodes from 1098 on.
std::vector<Item> items_of_episodes(std::uint32_t episodes) {
  std::vector<Item> items;
  for (std::uint32_t number = 1098; number < 1098 + episodes; ++number) {
    for (int hour = 1; hour <= 2; ++hour) {
      const std::string mp3 = "http://media.tarnwell.example/media/" + std::to_string(number) + "-" +
                              std::to_string(hour) + ".mp3";
      items.push_back(Item{mp3, "Episode " + std::to_string(number) + " (hour " + std::to_string(hour) + ")",
                           1636189200 + number * 604800LL, "https://tarnwell.example/archives/show/" +
                               std::to_string(number) + "/",
                           "", Enclosure{mp3, 1000}, "About it"});
    }
  }
  return items;
}

std::size_t items_in(const std::string& feed) {
  std::size_t count = 0;
  for (auto at = feed.find("<item>"); at != std::string::npos; at = feed.find("<item>", at + 1)) ++count;
  return count;
}

class CheckpointWriterTest : public ::testing::Test {
 protected:
  void TearDown() override { init_logging(0, true); }

  std::filesystem::path feed_path() const { return directory_ / "feed.xml"; }

  TemporaryDirectory directory_;
};

// Nothing is written before the interval has passed since the run began;
// after it, the next whole episode writes the whole feed, and the interval
// starts again from that write.
TEST_F(CheckpointWriterTest, WritesTheFeedOnceAnIntervalHasPassed) {
  CheckpointWriter fresh(feed_path().string(), kSite, Clock::now(), 60s);
  fresh.episode_added(items_of_episodes(1), 1);
  EXPECT_FALSE(std::filesystem::exists(feed_path())) << "written before the interval had passed";

  CheckpointWriter late(feed_path().string(), kSite, Clock::now() - 61s, 60s);
  late.asking_for(1099, 0);
  EXPECT_FALSE(std::filesystem::exists(feed_path())) << "written with no new episode";
  late.episode_added(items_of_episodes(3), 1);
  const std::string feed = read_file(feed_path());
  EXPECT_TRUE(veldcast::testing::is_feed(feed));
  EXPECT_EQ(items_in(feed), 6u);

  late.episode_added(items_of_episodes(4), 2);
  EXPECT_EQ(read_file(feed_path()), feed) << "written again within the interval";
  EXPECT_EQ(veldcast::testing::entries(directory_.path()), std::set<std::string>{"feed.xml"});
}

// A checkpoint that cannot be written is a WARN line, and the next one is
// tried an interval later, not at every episode.
TEST_F(CheckpointWriterTest, AFailedCheckpointIsAWarningAndTheWalkGoesOn) {
  init_logging(1, false);
  const std::string path = (directory_ / "missing" / "feed.xml").string();
  CheckpointWriter writer(path, kSite, Clock::now() - 61s, 60s);
  ::testing::internal::CaptureStderr();
  writer.episode_added(items_of_episodes(1), 1);
  writer.episode_added(items_of_episodes(2), 2);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(veldcast::testing::messages_at(veldcast::testing::log_lines(log), "WARN"),
            std::vector<std::string>{"Could not write a checkpoint of the feed to " + path +
                                     ": No such file or directory; the walk goes on"});
}

mode_t mode_of(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// What a run that keeps checkpoints did with the feed at `path`.
enum RunOutcome {
  kAllWritten = 0,
  kFinalWriteRefused = 1,
  kCheckpointNotAsExpected = 2,
  kChildFailed = 3,
};

// A run in a process of its own, under `mask` and, where the test runs as
// root (who may write any file), as nobody: two checkpoints of one and two
// episodes, then the final write of three, the way the run makes it.
RunOutcome run_with_checkpoints(const std::filesystem::path& path, mode_t mask) {
  const pid_t child = fork();
  if (child < 0) return kChildFailed;
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(kChildFailed);
    umask(mask);
    const bool existed = std::filesystem::exists(path);
    CheckpointWriter checkpoints(path.string(), kSite, Clock::now(), 0s);
    checkpoints.episode_added(items_of_episodes(1), 1);
    if (!existed && (!std::filesystem::exists(path) || mode_of(path) != (0666 & ~mask))) {
      _exit(kCheckpointNotAsExpected);
    }
    checkpoints.episode_added(items_of_episodes(2), 2);
    auto output = FeedOutput::open(path.string());
    if (!output || !publish_feed(make_channel(kSite, items_of_episodes(3)), *output)) _exit(kFinalWriteRefused);
    _exit(kAllWritten);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return kChildFailed;
  return static_cast<RunOutcome>(WEXITSTATUS(status));
}

// The final write replaces the run's own checkpoint whatever mode the umask
// gave it; a feed that is read-only when a run starts, that run's doing or
// not, is refused by its checkpoints and its final write alike.
TEST_F(CheckpointWriterTest, TheFinalWriteReplacesTheRunsOwnCheckpointWhateverItsMode) {
  ASSERT_EQ(chmod(directory_.path().c_str(), 0777), 0);
  ASSERT_EQ(run_with_checkpoints(feed_path(), 0222), kAllWritten);
  const std::string feed = read_file(feed_path());
  EXPECT_EQ(items_in(feed), 6u);
  EXPECT_EQ(mode_of(feed_path()), 0444u);

  for (const mode_t mask : {mode_t{0222}, mode_t{022}}) {
    SCOPED_TRACE(mask);
    EXPECT_EQ(run_with_checkpoints(feed_path(), mask), kFinalWriteRefused);
    EXPECT_EQ(read_file(feed_path()), feed);
    EXPECT_EQ(mode_of(feed_path()), 0444u);
  }
  EXPECT_EQ(veldcast::testing::entries(directory_.path()), std::set<std::string>{"feed.xml"});
}

}  // namespace
}  // namespace veldcast::tarnwell
