#include "output/earlier_feed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "support/feed_files.h"
#include "support/log_capture.h"
#include "support/run_program.h"
#include "tarnwell/archive_site.h"

namespace veldcast {
namespace {

const std::string kArchive = tarnwell::ArchiveSite::built_in().base_address();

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

// A FIFO named as the earlier feed is opened as any reader opens one: the call
// waits for a writer that comes late, and then reads what it sends.
TEST(OpenEarlierFeed, AFifoWaitsForAWriterThatComesLate) {
  TemporaryDirectory directory;
  const std::string fifo = (directory / "feed.fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread late_writer([fifo] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string text = "<rss>late</rss>";
    EXPECT_EQ(write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(writer);
  });
  FileHandle file = open_earlier_feed(fifo);
  ASSERT_TRUE(file);
  EXPECT_EQ(read_all(file.get()), "<rss>late</rss>");
  late_writer.join();
}

// The same through the program: `-i FIFO new.xml` with the FIFO's writer
// starting after the program resumes from what the writer sends.
TEST(EarlierFeedOfARun, AnInputFifoWhoseWriterComesLateIsReadWhole) {
  TemporaryDirectory directory;
  const std::string fifo = (directory / "old.fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = kArchive + "/archives/show/1099/";
  const std::string earlier = "<rss><channel><item><title>kept</title><link>" + link +
                              "</link></item></channel></rss>";
  std::thread late_writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Non-blocking, so that a run that never opens the FIFO cannot hold the
    // test: ENXIO means no reader yet.
    int writer = -1;
    for (int attempt = 0; attempt < 300 && writer < 0; ++attempt) {
      writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_GE(writer, 0);
    EXPECT_EQ(write(writer, earlier.data(), earlier.size()), static_cast<ssize_t>(earlier.size()));
    close(writer);
  });
  testing::ProgramRun run;
  run.args = {"-vvv", "-i", fifo, "new.xml"};
  run.working_directory = directory.path();
  run.timed_signal = testing::ProgramRun::TimedSignal{SIGKILL, std::chrono::seconds(30)};
  const testing::ProgramResult result = testing::run_program(run);
  late_writer.join();

  ASSERT_EQ(result.signal, 0) << "the run did not end by itself";
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(testing::logged(result.err, "DEBUG", "Using 1099 as last episode synced")) << result.err;
  EXPECT_NE(testing::read_file(directory / "new.xml").find("<link>" + link + "</link>"), std::string::npos);
}

// Without -i the output path stands for the earlier feed, except where this
// run's feed goes to a stream: /dev/stdout in a pipeline, on a socket or on a
// terminal would be read while nothing writes to it, and the run would wait for
// ever. Files, devices and an explicit -i are read as given.
TEST(EarlierFeedOfARun, AStreamAsOutputHoldsNoEarlierFeed) {
  using Stdout = testing::ProgramRun::Stdout;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Stdout stdout_kind;
    bool stdout_to_file;       // standard output is the file holding an earlier feed
    std::string last_episode;  // as "Using N as last episode synced" says
    bool empty_feed_read;      // the reader's ERROR line about an empty file
  };
  const Case cases[] = {
      {"pipe", {"/dev/stdout"}, Stdout::kPipe, false, "1097", false},
      {"socket", {"/dev/stdout"}, Stdout::kSocket, false, "1097", false},
      {"terminal", {"/dev/stdout"}, Stdout::kTerminal, false, "1097", false},
      {"pipe by /proc", {"/proc/self/fd/1"}, Stdout::kPipe, false, "1097", false},
      {"regular file", {"/dev/stdout"}, Stdout::kPipe, true, "1099", false},
      {"regular file by -i", {"-i", "/dev/stdout", "-"}, Stdout::kPipe, true, "1099", false},
      {"/dev/null", {"/dev/null"}, Stdout::kPipe, false, "1097", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory directory;
    const auto earlier = directory / "earlier.xml";
    testing::write_file(earlier, std::string("<rss><channel><item><link>") + kArchive +
                                     "/archives/show/1099/</link></item></channel></rss>");
    testing::ProgramRun run;
    run.args = {"-vvv"};
    run.args.insert(run.args.end(), c.args.begin(), c.args.end());
    run.stdout_kind = c.stdout_kind;
    if (c.stdout_to_file) run.stdout_file = earlier;
    run.timed_signal = testing::ProgramRun::TimedSignal{SIGKILL, std::chrono::seconds(30)};
    const testing::ProgramResult result = testing::run_program(run);

    ASSERT_EQ(result.signal, 0) << "the run did not end by itself";
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_TRUE(testing::logged(result.err, "DEBUG", "Using " + c.last_episode + " as last episode synced"))
        << result.err;
    EXPECT_EQ(testing::logged(result.err, "ERROR", "1:1 Unexpected end of stream: no root element found"),
              c.empty_feed_read)
        << result.err;
    if (!c.stdout_to_file && c.args.back() != "/dev/null") {
      EXPECT_TRUE(testing::is_feed(result.out)) << result.out;
    }
  }
}

}  // namespace
}  // namespace veldcast
