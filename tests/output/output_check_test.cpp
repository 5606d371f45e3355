// A run whose output cannot be opened ends before the archive is asked
// anything, with the line and the status of a failed open, and leaves the
// output's directory as it was.
#include "output/output_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/archive_server.h"
#include "support/feed_files.h"
#include "support/run_program.h"

namespace veldcast {
namespace {

namespace fs = std::filesystem;
using testing::entries;
using testing::ArchiveServer;
using testing::make_earlier_feed;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::read_file;
using testing::run_program;
using testing::TemporaryDirectory;

TEST(OutputCheck, AnOutputThatCannotBeOpenedEndsTheRunBeforeTheWalk) {
  struct Case {
    std::string name;
    std::string output;         // below the run's working directory, which holds feeds/feed.xml
    mode_t feed_mode;           // of feeds/feed.xml
    mode_t directory_mode;      // of feeds/
    int exit_status;
    std::string err;            // all of standard error
  };
  const Case cases[] = {
      {"a missing directory", "missing/feed.xml", 0666, 0777, 1,
       "Error opening feed output missing/feed.xml: No such file or directory\n"},
      {"a directory that is not writable", "feeds/feed.xml", 0666, 0555, 1,
       "Error opening feed output feeds/feed.xml: Permission denied: the feed is replaced through a "
       "temporary file in its directory \"feeds\", which must be writable\n"},
      {"a directory as the output", "feeds", 0666, 0777, 1, "Error opening feed output feeds: Is a directory\n"},
      {"a feed that is not writable", "feeds/feed.xml", 0444, 0777, 1,
       "Error opening feed output feeds/feed.xml: Permission denied\n"},
      // The same run with an output that opens walks the archive.
      {"a writable feed", "feeds/feed.xml", 0666, 0777, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory top;
    fs::create_directory(top / "feeds");
    const fs::path feed = top / "feeds/feed.xml";
    const std::string earlier = make_earlier_feed(feed);
    ASSERT_EQ(chmod(feed.c_str(), c.feed_mode), 0);
    ASSERT_EQ(chmod((top / "feeds").c_str(), c.directory_mode), 0);
    ArchiveServer archive({});
    ProgramRun program;
    program.args = {"-q", c.output};
    program.working_directory = top.path();
    program.environment = {{"http_proxy", archive.proxy()}};
    // Root may write any file in any directory, so the program then runs as nobody.
    if (geteuid() == 0) {
      ASSERT_EQ(chmod(top.path().c_str(), 0777), 0);
      program.user = 65534;
    }
    const ProgramResult result = run_program(program);
    ASSERT_EQ(chmod((top / "feeds").c_str(), 0755), 0);
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(archive.requested_paths().empty(), c.exit_status != 0);
    EXPECT_EQ(entries(top / "feeds"), std::set<std::string>{"feed.xml"});
    if (c.exit_status != 0) {
      EXPECT_EQ(read_file(feed), earlier);
    }
  }
}

}  // namespace
}  // namespace veldcast
