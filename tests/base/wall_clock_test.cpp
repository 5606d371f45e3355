// The wall clock in the test process, and in the program at a clock set past
// the end of a 32-bit time_t (2038-01-19T03:14:07Z), which the preloaded fault
// shim reports in place of the real clock (VELDCAST_FAKE_NOW). A port built
// without a 64-bit time_t, or one that reads the clock through the 32-bit
// calls, gets no time from them there (EOVERFLOW, as from glibc) or the real
// time, and fails.
#include "base/wall_clock.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/archive_server.h"
#include "support/log_capture.h"
#include "support/run_program.h"
#include "tarnwell/archive_site.h"

namespace veldcast {
namespace {

const std::string kArchive = tarnwell::ArchiveSite::built_in().base_address();

using testing::ArchiveServer;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::published_episode;
using testing::read_file;
using testing::TemporaryDirectory;

// The kernel stamps a new file with its own clock, read apart from ours.
TEST(WallClock, AgreesWithTheTimeTheKernelGivesANewFile) {
  TemporaryDirectory directory;
  const std::int64_t before = unix_seconds_now();
  testing::write_file(directory / "stamped", "");
  const std::int64_t after = unix_seconds_now();
  struct stat status {};
  ASSERT_EQ(stat((directory / "stamped").c_str(), &status), 0);
  // The file system may round its times down to its granularity.
  EXPECT_GE(static_cast<std::int64_t>(status.st_mtim.tv_sec), before - 2);
  EXPECT_LE(static_cast<std::int64_t>(status.st_mtim.tv_sec), after);
  EXPECT_LE(before, after);
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// At 2040-01-01T00:00:00Z an episode aired in 2039 is published and one to air
// in 2041 is not; the feed is built then, and the log says so (TZ: UTC).
TEST(WallClock, TheProgramRunsOnAClockPast2038) {
  TemporaryDirectory directory;
  const auto feed = directory / "tarnwell.xml";
  ArchiveServer archive({published_episode(1098, "Last of the year", "2039-12-24"),
                       published_episode(1099, "Next year's", "2041-01-05")});
  ProgramRun program;
  program.args = {"-vvv", feed.string()};
  const char* asan_options = std::getenv("ASAN_OPTIONS");
  program.environment = {
      {"http_proxy", archive.proxy()},
      {"no_proxy", std::nullopt},
      {"TZ", "UTC0"},
      {"LD_PRELOAD", VELDCAST_FAULT_SHIM},
      {"VELDCAST_FAKE_NOW", "2208988800"},
      // The shim comes ahead of the sanitizer runtime in the list of libraries.
      {"ASAN_OPTIONS", std::string(asan_options != nullptr ? asan_options : "") + ":verify_asan_link_order=0"},
  };
  const ProgramResult result = run_program(program);
  ASSERT_EQ(result.exit_status, 0) << result.err;

  const std::string written = read_file(feed);
  EXPECT_EQ(count_of(written, "<item>"), 2u) << written;
  EXPECT_NE(written.find("/media/1098-1.mp3"), std::string::npos) << written;
  EXPECT_EQ(written.find("/media/1099-"), std::string::npos) << written;
  EXPECT_NE(written.find("<lastBuildDate>Sun, 01 Jan 2040 00:00:00 +0000</lastBuildDate>"), std::string::npos)
      << written;

  EXPECT_NE(result.err.find("Found an unpublished/future episode at " + kArchive +
                            "/archives/show_data/1099"),
            std::string::npos)
      << result.err;
  const std::vector<std::string> lines = testing::lines_of(result.err);
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) EXPECT_TRUE(line.starts_with("2040-01-01T00:00:00+00:00 - ")) << line;
}

}  // namespace
}  // namespace veldcast
