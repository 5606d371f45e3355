#include "output/earlier_feed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/run_program.h"

namespace veldcast {
namespace {

using testing::TemporaryDirectory;

std::string read_all(std::FILE* file) {
  std::string text;
  char buffer[256];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
  return text;
}

TEST(OpenEarlierFeed, ReadsAFileAndGivesNothingForAMissingOne) {
  TemporaryDirectory directory;
  testing::write_file(directory / "feed.xml", "<rss/>");
  FileHandle file = open_earlier_feed((directory / "feed.xml").string());
  ASSERT_TRUE(file);
  EXPECT_EQ(read_all(file.get()), "<rss/>");
  EXPECT_FALSE(open_earlier_feed((directory / "missing.xml").string()));
  EXPECT_FALSE(open_earlier_feed(""));
}

// A FIFO with no writer opens at once; once a writer is there, a read waits
// for what it sends.
TEST(OpenEarlierFeed, AFifoOpensWithoutAWriterAndThenReadsBlocking) {
  TemporaryDirectory directory;
  const std::string fifo = (directory / "feed.fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  FileHandle file = open_earlier_feed(fifo);
  ASSERT_TRUE(file);
  const int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);

  std::thread late_writer([writer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string text = "<rss>late</rss>";
    EXPECT_EQ(write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(writer);
  });
  EXPECT_EQ(read_all(file.get()), "<rss>late</rss>");
  late_writer.join();
}

}  // namespace
}  // namespace veldcast
