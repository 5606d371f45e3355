// How the feed file is replaced, seen through the real program: as a whole or
// not at all, in place for devices and FIFOs, through symbolic links, keeping
// the permission bits.
#include "output/feed_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/feed_files.h"
#include "support/log_capture.h"
#include "support/run_program.h"

namespace veldcast {
namespace {

namespace fs = std::filesystem;
using testing::entries;
using testing::is_feed;
using testing::lines_of;
using testing::logged;
using testing::make_earlier_feed;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::TemporaryDirectory;
using testing::read_file;
using testing::run_program;
using testing::run_veldcast;
using testing::write_file;

// The output file is replaced as a whole or not at all.
class FeedReplacement : public ::testing::Test {
 protected:
  // googletest calls this before each test, so a test starts from a directory whose sole entry is
  // feed.xml. earlier_ keeps the text of that file, and comparing the two after a run shows
  // whether the feed was touched.
  void SetUp() override { earlier_ = make_earlier_feed(directory_ / "feed.xml"); }

  // The program works in the temporary directory, so a relative path such as "feed.xml" is found
  // there. Tests that need a size limit, a umask or another user fill in a ProgramRun themselves
  // and must set working_directory too.
  ProgramResult run(std::vector<std::string> args) { return run_veldcast(std::move(args), directory_.path()); }

  TemporaryDirectory directory_;
  std::string earlier_;
};

// The error line is compared whole, so nothing else may reach standard error, here even without
// -q. The listing shows that the missing directory is not created either.
TEST_F(FeedReplacement, MissingDirectoryFailsBeforeWriting) {
  const ProgramResult result = run({"missing/feed.xml"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "Error opening feed output missing/feed.xml: No such file or directory\n");
  EXPECT_EQ(entries(directory_.path()), std::set<std::string>{"feed.xml"});
}

TEST_F(FeedReplacement, PathBelowARegularFileFails) {
  const ProgramResult result = run({"-q", "feed.xml/feed.xml"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "Error opening feed output feed.xml/feed.xml: Not a directory\n");
  EXPECT_EQ(read_file(directory_ / "feed.xml"), earlier_);
  EXPECT_EQ(entries(directory_.path()), std::set<std::string>{"feed.xml"});
}

TEST_F(FeedReplacement, DirectoryOrEmptyPathFails) {
  fs::create_directory(directory_ / "feeds");
  const std::pair<std::string, std::string> cases[] = {
      {"feeds", "Error opening feed output feeds: Is a directory\n"},
      {"feeds/", "Error opening feed output feeds/: Is a directory\n"},
      {"feed.xml/", "Error opening feed output feed.xml/: Not a directory\n"},
      {"", "Error opening feed output : No such file or directory\n"},
      {"file://", "Error opening feed output : No such file or directory\n"},
  };
  for (const auto& [output, message] : cases) {
    const ProgramResult result = run({"-q", output});
    EXPECT_EQ(result.exit_status, 1) << output;
    EXPECT_EQ(result.err, message) << output;
    EXPECT_EQ(entries(directory_.path()), (std::set<std::string>{"feed.xml", "feeds"})) << output;
    EXPECT_TRUE(fs::is_empty(directory_ / "feeds"));
  }
}

// A failed sync ends the run before the output is opened, also with -q.
TEST_F(FeedReplacement, FailedSyncLeavesTheOutputAlone) {
  write_file(directory_ / "bad.xml",
             "<rss><channel><item><title>x</title><pubDate>yesterday</pubDate></item></channel></rss>");
  // In the first command line bad.xml is both the earlier feed and the output; in the second it is
  // read through -i and feed.xml is the output. Neither file may change in either run.
  const std::vector<std::string> command_lines[] = {{"-q", "bad.xml"}, {"-q", "-i", "file://bad.xml", "feed.xml"}};
  for (const auto& args : command_lines) {
    const std::string bad = read_file(directory_ / "bad.xml");
    const ProgramResult result = run(args);
    EXPECT_EQ(result.exit_status, 1) << args.back();
    EXPECT_TRUE(result.err.starts_with("Error: ") && result.err.ends_with("\n")) << result.err;
    EXPECT_EQ(lines_of(result.err).size(), 1u) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(read_file(directory_ / "bad.xml"), bad);
    EXPECT_EQ(read_file(directory_ / "feed.xml"), earlier_);
    EXPECT_EQ(entries(directory_.path()), (std::set<std::string>{"bad.xml", "feed.xml"}));
  }
}

TEST_F(FeedReplacement, FailedWriteKeepsTheEarlierFeed) {
  ProgramRun program;
  program.args = {"feed.xml"};
  program.working_directory = directory_.path();
  // The limit of 100 bytes is less than the opening rss tag alone takes, so the write fails part
  // way with "File too large". Had the program written into feed.xml itself, the earlier feed
  // would be lost by then.
  program.file_size_limit = 100;
  const ProgramResult result = run_program(program);
  EXPECT_EQ(result.exit_status, 1);
  const std::vector<std::string> lines = lines_of(result.err);
  ASSERT_EQ(lines.size(), 1u) << result.err;
  EXPECT_TRUE(logged(result.err, "ERROR", "Error writing feed File too large")) << result.err;
  EXPECT_EQ(read_file(directory_ / "feed.xml"), earlier_);
  EXPECT_EQ(entries(directory_.path()), std::set<std::string>{"feed.xml"});
}

TEST_F(FeedReplacement, WriteFailureOnADeviceIsReported) {
  // /dev/full refuses every write with "No space left on device" but reads as endless zero bytes.
  // Naming /dev/null with -i gives the run an earlier feed that ends at once.
  const ProgramResult result = run({"-i", "/dev/null", "/dev/full"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_TRUE(logged(result.err, "ERROR", "Error writing feed No space left on device")) << result.err;
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(FeedReplacement, DeviceIsWrittenInPlace) {
  const ProgramResult result = run({"/dev/null"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(entries(directory_.path()), std::set<std::string>{"feed.xml"});
}

// Standard output is a pipe here; its names lead through /proc to "pipe:[N]",
// which is no path. The earlier feed comes from elsewhere: reading the pipe
// the program itself writes would wait for ever.
TEST_F(FeedReplacement, StandardOutputNamedByPathIsWrittenInPlace) {
  for (const std::string output : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    const ProgramResult result = run({"-q", "-i", "feed.xml", output});
    EXPECT_EQ(result.exit_status, 0) << output << "\n" << result.err;
    EXPECT_TRUE(is_feed(result.out)) << output;
    EXPECT_EQ(read_file(directory_ / "feed.xml"), earlier_) << output;
  }
}

TEST_F(FeedReplacement, FifoIsWrittenInPlace) {
  const fs::path fifo = directory_ / "feed.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A non-blocking open for reading returns at once although no writer exists yet, and the
  // program's own open for writing then finds a reader. Nothing drains the FIFO while the program
  // runs, so the feed has to fit in the pipe buffer, from which the loop below takes it
  // afterwards.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const ProgramResult result = run({"feed.fifo"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  std::string received;
  char buffer[4096];
  // The program has ended by now, so read returns 0 once the buffer is empty, instead of failing
  // with EAGAIN as it would while a writer still held the FIFO.
  for (ssize_t got; (got = read(reader, buffer, sizeof buffer)) > 0;) {
    received.append(buffer, static_cast<std::size_t>(got));
  }
  close(reader);
  EXPECT_TRUE(is_feed(received));
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(FeedReplacement, ClosedStandardOutputIsAWriteError) {
  ProgramRun program;
  program.working_directory = directory_.path();
  program.stdout_reader_gone = true;
  for (const std::string output : {"", "-"}) {
    program.args = output.empty() ? std::vector<std::string>{} : std::vector<std::string>{output};
    const ProgramResult result = run_program(program);
    // SIGPIPE ends a process by default. A signal of 0 shows that the program outlives it, gets
    // the error from its write and reports that like any other write error.
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(logged(result.err, "ERROR", "Error writing feed Broken pipe")) << result.err;
  }
}

TEST_F(FeedReplacement, SymbolicLinkStaysALink) {
  fs::create_directories(directory_ / "feeds" / "links");
  fs::rename(directory_ / "feed.xml", directory_ / "feeds" / "real.xml");
  // A relative target is resolved from the directory of the link: current.xml leads to
  // feeds/links/feed.xml, whose ../real.xml is feeds/real.xml. Resolving it from the working
  // directory would miss the file.
  fs::create_symlink("../real.xml", directory_ / "feeds" / "links" / "feed.xml");
  fs::create_symlink("feeds/links/feed.xml", directory_ / "current.xml");

  const ProgramResult result = run({"current.xml"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(fs::is_symlink(directory_ / "current.xml"));
  EXPECT_TRUE(fs::is_symlink(directory_ / "feeds" / "links" / "feed.xml"));
  EXPECT_TRUE(is_feed(read_file(directory_ / "feeds" / "real.xml")));
  EXPECT_EQ(entries(directory_.path()), (std::set<std::string>{"current.xml", "feeds"}));
  EXPECT_EQ(entries(directory_ / "feeds"), (std::set<std::string>{"links", "real.xml"}));
}

TEST_F(FeedReplacement, DanglingLinkCreatesItsTarget) {
  // The target does not exist, so following the link ends at a name still to be created. Renaming
  // the new feed onto link.xml would leave new.xml missing and a regular file in place of the
  // link.
  fs::create_symlink("new.xml", directory_ / "link.xml");
  const ProgramResult result = run({"link.xml"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(fs::is_symlink(directory_ / "link.xml"));
  EXPECT_TRUE(is_feed(read_file(directory_ / "new.xml")));
}

// An existing feed keeps its permission bits; a new one gets 0666 less the umask.
TEST_F(FeedReplacement, PermissionBits) {
  struct Case {
    const char* file;
    std::optional<mode_t> existing_mode;
    mode_t umask;
    mode_t expected;
  };
  // With umask 077 a newly created file would get 0666 & ~077 = 0600, so 0604 proves that the old
  // bits were carried over. The new file gets 0666 & ~027 = 0640.
  const Case cases[] = {
      {"feed.xml", 0604, 077, 0604},
      {"new.xml", std::nullopt, 027, 0640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (c.existing_mode) {
      ASSERT_EQ(chmod((directory_ / c.file).c_str(), *c.existing_mode), 0);
    }
    ProgramRun program;
    program.args = {c.file};
    program.working_directory = directory_.path();
    program.umask = c.umask;
    ASSERT_EQ(run_program(program).exit_status, 0);
    struct stat status {};
    ASSERT_EQ(stat((directory_ / c.file).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.expected);
  }
}

// A feed of another owner, rewritten by a member of its group: the new file
// belongs to the one who ran the program, but keeps the group and the mode.
TEST_F(FeedReplacement, AMemberOfTheFeedsGroupKeepsTheGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as another user in another group";
  const fs::path feed = directory_ / "feed.xml";
  ASSERT_EQ(chown(feed.c_str(), 2000, 3000), 0);
  ASSERT_EQ(chmod(feed.c_str(), 0660), 0);
  ASSERT_EQ(chown(directory_.path().c_str(), 0, 3000), 0);
  ASSERT_EQ(chmod(directory_.path().c_str(), 0770), 0);
  ProgramRun program;
  program.args = {"-q", "feed.xml"};
  program.working_directory = directory_.path();
  program.user = 1000;
  program.groups = {3000};
  const ProgramResult result = run_program(program);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(is_feed(read_file(feed)));
  struct stat status {};
  ASSERT_EQ(stat(feed.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 1000u);
  EXPECT_EQ(status.st_gid, 3000u);
  EXPECT_EQ(status.st_mode & 07777, 0660u);
  EXPECT_EQ(entries(directory_.path()), std::set<std::string>{"feed.xml"});
}

// A FAT file system in an image file, mounted for the life of the object by
// the kernel's vfat driver (root, a loop device) or through FUSE (fusefat);
// where this machine cannot mount it, mounted() is false and why_not() says why.
// replaces_by_rename() says whether a rename there may replace a file: the
// fusefat of Debian 13 (0.3) refuses with EEXIST, where Debian 12's (0.1a)
// and the kernel replace it.
class FatMount {
 public:
  enum class Driver { kKernel, kFuse };

  FatMount(Driver driver, const fs::path& directory) : driver_(driver), path_(directory / "fat") {
    fs::create_directory(path_);
    const std::string image = (directory / "fat.img").string();
    const std::string mount = driver == Driver::kKernel ? "mount -t vfat -o loop \"$1\" \"$2\""
                                                        : "fusefat -o rw+ \"$1\" \"$2\"";
    ProgramRun run;
    run.executable = "/bin/sh";
    // With standard input closed, fusefat's image would get descriptor 0,
    // which FUSE points at /dev/null when it goes into the background.
    run.args = {"-c", "exec </dev/null; mkfs.fat -C \"$1\" 8192 >/dev/null && " + mount, "sh", image,
                path_.string()};
    const ProgramResult result = run_program(run);
    mounted_ = result.exit_status == 0;
    if (!mounted_) why_not_ = result.err.empty() ? "status " + std::to_string(result.exit_status) : result.err;
  }
  ~FatMount() {
    if (!mounted_) return;
    ProgramRun run;
    run.executable = "/bin/sh";
    // FUSE 3 (Debian 13) names its tool fusermount3; root may also umount.
    const std::string unmount = driver_ == Driver::kKernel ? "exec umount \"$1\""
                                                           : "if command -v fusermount3 >/dev/null; then "
                                                             "exec fusermount3 -u \"$1\"; "
                                                             "elif command -v fusermount >/dev/null; then "
                                                             "exec fusermount -u \"$1\"; "
                                                             "else exec umount \"$1\"; fi";
    run.args = {"-c", unmount, "sh", path_.string()};
    const ProgramResult result = run_program(run);
    EXPECT_EQ(result.exit_status, 0) << result.err;
  }

  bool replaces_by_rename() const {
    const fs::path from = path_ / "rename-from";
    const fs::path to = path_ / "rename-to";
    write_file(from, "from");
    write_file(to, "to");
    const bool replaced = std::rename(from.c_str(), to.c_str()) == 0;
    fs::remove(from);
    fs::remove(to);
    return replaced;
  }
  FatMount(const FatMount&) = delete;
  FatMount& operator=(const FatMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  const fs::path& path() const { return path_; }

 private:
  Driver driver_;
  fs::path path_;
  bool mounted_ = false;
  std::string why_not_;
};

// A feed on FAT, which stores no permission bits: a first run writes it and a
// second replaces it, each with the mode the file system gives. FUSE has no
// fchmod there, and a DEBUG line says that the mode was not set. Where the
// file system cannot replace a file by a rename, the second run fails and
// leaves the first feed as it was.
TEST(FeedOnFat, IsWrittenAndReplacedWithTheModeTheFileSystemGives) {
  struct Case {
    const char* name;
    FatMount::Driver driver;
    bool mode_refused;  // always, whatever the mode asked for
  };
  const Case cases[] = {
      {"kernel vfat", FatMount::Driver::kKernel, false},
      {"fusefat", FatMount::Driver::kFuse, true},
  };
  std::string skipped;
  int mounted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory directory;
    const FatMount fat(c.driver, directory.path());
    if (!fat.mounted()) {
      skipped += std::string(c.name) + ": " + fat.why_not() + "\n";
      continue;
    }
    ++mounted;
    const bool replaces = fat.replaces_by_rename();
    const fs::path feed = fat.path() / "feed.xml";
    std::string first_feed;
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      ProgramRun program;
      program.args = {"-vvv", feed.string()};
      const ProgramResult result = run_program(program);
      EXPECT_EQ(entries(fat.path()), std::set<std::string>{"feed.xml"});
      if (run == 1) first_feed = read_file(feed);
      if (run == 2 && !replaces) {
        EXPECT_EQ(result.exit_status, 1) << result.err;
        EXPECT_TRUE(logged(result.err, "ERROR", "Error writing feed File exists")) << result.err;
        EXPECT_EQ(read_file(feed), first_feed);
        continue;
      }
      EXPECT_EQ(result.exit_status, 0) << result.err;
      EXPECT_TRUE(is_feed(read_file(feed)));
      if (c.mode_refused) {
        EXPECT_TRUE(logged(result.err, "DEBUG",
                           "The file system of " + feed.string() +
                               " cannot store the permission bits (Function not implemented); the feed has the "
                               "mode the file system gives"))
            << result.err;
      }
    }
  }
  if (!skipped.empty()) std::printf("FAT file systems that cannot be mounted here:\n%s", skipped.c_str());
  if (mounted == 0) GTEST_SKIP() << "no FAT file system can be mounted here:\n" << skipped;
}

// Root may write any file, so the program then runs as nobody.
TEST_F(FeedReplacement, ReadOnlyFeedIsNotReplaced) {
  // Renaming over a file asks for write permission on its directory, not on the file. A
  // replacement would thus succeed here unless the program checks the feed's own permission first.
  ASSERT_EQ(chmod((directory_ / "feed.xml").c_str(), 0444), 0);
  ProgramRun program;
  program.args = {"-q", "feed.xml"};
  program.working_directory = directory_.path();
  if (geteuid() == 0) {
    // Opening the directory to everyone leaves the mode of the feed as the one thing that stops
    // the other user.
    ASSERT_EQ(chmod(directory_.path().c_str(), 0777), 0);
    program.user = 65534;
  }
  const ProgramResult result = run_program(program);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "Error opening feed output feed.xml: Permission denied\n");
  EXPECT_EQ(read_file(directory_ / "feed.xml"), earlier_);
  EXPECT_EQ(entries(directory_.path()), std::set<std::string>{"feed.xml"});
}

// A writable feed in a directory that is not: the feed cannot be replaced, and
// the line says that the directory is what must be writable.
TEST(FeedDirectory, ADirectoryThatIsNotWritableIsNamedInTheError) {
  struct Case {
    std::string output;
    std::string message;
  };
  const Case cases[] = {
      {"feed.xml",
       "Error opening feed output feed.xml: Permission denied: the feed is replaced through a temporary "
       "file in its directory \".\", which must be writable\n"},
      {"feeds/feed.xml",
       "Error opening feed output feeds/feed.xml: Permission denied: the feed is replaced through a "
       "temporary file in its directory \"feeds\", which must be writable\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    TemporaryDirectory top;
    fs::create_directory(top / "feeds");
    const fs::path feed = top.path() / c.output;
    const std::string earlier = make_earlier_feed(feed);
    ASSERT_EQ(chmod(feed.c_str(), 0666), 0);
    ASSERT_EQ(chmod(feed.parent_path().c_str(), 0555), 0);
    ProgramRun program;
    program.args = {"-q", c.output};
    program.working_directory = top.path();
    // Root may write into any directory, so the program then runs as nobody.
    if (geteuid() == 0) {
      // In the first case this directory holds the feed and must stay 0555. In the second the
      // other user needs to pass through it to reach feeds, for which 0755 is enough.
      ASSERT_EQ(chmod(top.path().c_str(), feed.parent_path() == top.path() ? 0555 : 0755), 0);
      program.user = 65534;
    }
    const ProgramResult result = run_program(program);
    // The mode is put back before the checks: without write permission on the directory, a user
    // other than root could not remove the feed in it when the test is done.
    ASSERT_EQ(chmod(feed.parent_path().c_str(), 0755), 0);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(read_file(feed), earlier);
  }
}

}  // namespace
}  // namespace veldcast
