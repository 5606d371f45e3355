// The feed file under faults, seen through the real program: every failed
// system call, every stopping signal and a full file system leave the earlier
// feed byte for byte as it was, or replaced as a whole, and never a temporary
// file beside it. Faults come from a preloaded library of our own
// (tests/support/fault_shim), stopping signals from it or from the test.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "rss/render_feed.h"
#include "support/archive_server.h"
#include "support/feed_files.h"
#include "support/log_capture.h"
#include "support/run_program.h"
#include "tarnwell/archive_site.h"
#include "tarnwell/channel_metadata.h"

namespace veldcast {
namespace {

const tarnwell::ArchiveSite kSite = tarnwell::ArchiveSite::built_in();
const std::string kArchive = kSite.base_address();

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::entries;
using testing::ArchiveServer;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::published_episode;
using testing::read_file;
using testing::TemporaryDirectory;
using testing::write_file;

constexpr std::uint32_t kLastEarlierEpisode = 9999;

// An earlier feed of `episodes` episodes, two items each, the last of them
// kLastEarlierEpisode, each item carrying a description of `description_bytes`.
std::string earlier_feed(std::uint32_t episodes, std::size_t description_bytes) {
  std::vector<Item> items;
  for (std::uint32_t number = kLastEarlierEpisode + 1 - episodes; number <= kLastEarlierEpisode; ++number) {
    for (int hour = 1; hour <= 2; ++hour) {
      const std::string mp3 =
          "http://media.tarnwell.example/media/" + std::to_string(number) + "-" + std::to_string(hour) + ".mp3";
      items.push_back(Item{mp3, "Episode " + std::to_string(number) + " (hour " + std::to_string(hour) + ")",
                           1600000000 + number * 604800LL, kArchive + "/archives/show/" +
                               std::to_string(number) + "/",
                           "https://images.tarnwell.example/1.jpg", Enclosure{mp3, 57600000},
                           std::string(description_bytes, 'd')});
    }
  }
  auto document = render_feed(tarnwell::make_channel(kSite, std::move(items)));
  EXPECT_TRUE(document.has_value());
  return document.value_or("");
}

// The document without its lastBuildDate, which differs from run to run.
std::string without_build_date(const std::string& feed) {
  const std::size_t start = feed.find("<lastBuildDate>");
  const std::size_t end = feed.find("</lastBuildDate>");
  if (start == std::string::npos || end == std::string::npos) return feed;
  return feed.substr(0, start) + feed.substr(end + std::string_view("</lastBuildDate>").size());
}

std::string asan_options_for_preloading() {
  const char* options = std::getenv("ASAN_OPTIONS");
  // The shim comes ahead of the sanitizer runtime in the list of libraries.
  return std::string(options != nullptr ? options : "") + ":verify_asan_link_order=0";
}

// One earlier feed in a directory of its own, an archive that has published one
// more episode, and the feed as a clean run replaces it.
class FeedUnderFaults : public ::testing::Test {
 protected:
  void set_up(std::uint32_t episodes, std::size_t description_bytes, std::vector<std::string> archive_entries) {
    earlier_ = earlier_feed(episodes, description_bytes);
    archive_.emplace(archive_entries);
    write_file(feed_path(), earlier_);
    const ProgramResult clean = run("");
    ASSERT_EQ(clean.exit_status, 0) << clean.err;
    replaced_ = without_build_date(read_file(feed_path()));
    ASSERT_NE(replaced_, without_build_date(earlier_));
  }

  fs::path feed_path() const { return directory_ / "feed.xml"; }

  // Runs the program on the feed from its earlier content, with the faults
  // `fault` (rules for VELDCAST_FAULT; empty: none).
  // `stop_signal`, when not 0, is sent once the archive has seen the first
  // record request, and `second_signal`, when not 0, 1.5 s after it.
  ProgramResult run(const std::string& fault, std::optional<ProgramRun::TimedSignal> timed_signal = {},
                    int stop_signal = 0, const std::string& verbosity = "-v", int second_signal = 0) {
    write_file(feed_path(), earlier_);
    ProgramRun program;
    program.args = {verbosity, feed_path().string()};
    program.environment = {{"http_proxy", archive_->proxy()}, {"no_proxy", std::nullopt}};
    if (!fault.empty()) {
      program.environment.emplace_back("LD_PRELOAD", VELDCAST_FAULT_SHIM);
      program.environment.emplace_back("VELDCAST_FAULT", fault);
      program.environment.emplace_back("ASAN_OPTIONS", asan_options_for_preloading());
    }
    program.timed_signal = timed_signal;
    if (stop_signal != 0) {
      const std::string first_record = "/archives/show_data/" + std::to_string(kLastEarlierEpisode + 1);
      auto first_sent = std::make_shared<std::chrono::steady_clock::time_point>();
      program.signals_when = {{stop_signal, [this, first_record, first_sent] {
                                 if (!archive_->was_requested(first_record)) return false;
                                 *first_sent = std::chrono::steady_clock::now();
                                 return true;
                               }}};
      if (second_signal != 0) {
        program.signals_when.push_back(
            {second_signal, [first_sent] { return std::chrono::steady_clock::now() - *first_sent >= 1500ms; }});
      }
    }
    return run_program(program);
  }

  enum class Left { kEarlier, kReplaced, kEither };

  void expect_feed(Left left) {
    const std::string feed = read_file(feed_path());
    const bool earlier = feed == earlier_;
    const bool replaced = without_build_date(feed) == replaced_;
    switch (left) {
      case Left::kEarlier:
        EXPECT_TRUE(earlier) << "the earlier feed was changed";
        break;
      case Left::kReplaced:
        EXPECT_TRUE(replaced) << "the feed was not replaced";
        break;
      case Left::kEither:
        EXPECT_TRUE(earlier || replaced) << "the feed is neither the earlier one nor the new one";
        break;
    }
    EXPECT_EQ(entries(directory_.path()), std::set<std::string>{"feed.xml"}) << "a temporary file was left";
  }

  TemporaryDirectory directory_;
  std::optional<ArchiveServer> archive_;
  std::string earlier_;
  std::string replaced_;  // without its lastBuildDate
};

std::vector<std::string> new_episode_published() {
  return {published_episode(kLastEarlierEpisode + 1, "New", "2021-11-06")};
}

// A failed system call of the replacement: status 1 after an ERROR line, and
// the earlier feed stays; calls that have a way around them do not fail the run.
TEST_F(FeedUnderFaults, AFailedSystemCallLeavesTheEarlierFeed) {
  set_up(50, 100, new_episode_published());
  struct Case {
    const char* fault;
    int exit_status;
    std::string error_line;  // empty: none
  };
  const Case cases[] = {
      {"write:1:EIO", 1, "Error writing feed Input/output error"},
      {"write:1:ENOSPC", 1, "Error writing feed No space left on device"},
      {"fsync:1:EIO", 1, "Error writing feed Input/output error"},
      {"rename:1:EIO", 1, "Error writing feed Input/output error"},
      {"linkat:*:EIO", 1, "Error writing feed Input/output error"},
      // Without O_TMPFILE the temporary file is named from the start.
      {"tmpfile:*:EOPNOTSUPP,write:1:EIO", 1, "Error writing feed Input/output error"},
      {"tmpfile:*:EOPNOTSUPP,fsync:1:EIO", 1, "Error writing feed Input/output error"},
      {"tmpfile:*:EOPNOTSUPP,rename:1:EIO", 1, "Error writing feed Input/output error"},
      {"fchmod:1:EIO", 1, "Error writing feed Input/output error"},
      {"fchmod:1:ENOENT", 1, "Error writing feed No such file or directory"},
      // Ways around: a named temporary file, a name given through /proc; a
      // mode or an owner that the file system cannot store.
      {"tmpfile:*:EOPNOTSUPP", 0, ""},
      {"flink:*:ENOENT", 0, ""},
      {"fchmod:*:ENOSYS", 0, ""},
      {"fchown:*:EPERM", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const ProgramResult result = run(c.fault);
    EXPECT_EQ(result.exit_status, c.exit_status) << result.err;
    if (c.exit_status == 0) {
      expect_feed(Left::kReplaced);
      continue;
    }
    EXPECT_TRUE(testing::logged(result.err, "ERROR", c.error_line)) << result.err;
    expect_feed(Left::kEarlier);
  }
}

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// A file system that cannot store a mode (FAT through FUSE has no fchmod, the
// kernel's vfat refuses a mode it cannot store): the feed is written with the
// mode the temporary file was given, and a DEBUG line says why.
TEST_F(FeedUnderFaults, AFileSystemThatCannotStoreTheModeStillGetsTheFeed) {
  set_up(50, 100, new_episode_published());
  struct Case {
    const char* fault;
    const char* reason;
  };
  const Case cases[] = {
      {"fchmod:*:ENOSYS", "Function not implemented"},
      {"fchmod:*:EOPNOTSUPP", "Operation not supported"},
      {"fchmod:*:EPERM", "Operation not permitted"},
      // FAT has no unnamed files either.
      {"tmpfile:*:EOPNOTSUPP,fchmod:*:ENOSYS", "Function not implemented"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    write_file(feed_path(), earlier_);
    ASSERT_EQ(chmod(feed_path().c_str(), 0644), 0);
    const ProgramResult result = run(c.fault, {}, 0, "-vvv");
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_TRUE(testing::logged(result.err, "DEBUG",
                                "The file system of " + feed_path().string() + " cannot store the permission bits (" +
                                    c.reason + "); the feed has the mode the file system gives"))
        << result.err;
    expect_feed(Left::kReplaced);
    EXPECT_EQ(mode_of(feed_path()), 0600u);
  }
}

// A feed whose owner cannot be given to the new file keeps its group where
// the process may give that: here root, told EPERM for the owner and group.
TEST_F(FeedUnderFaults, AFeedWhoseOwnerCannotBeKeptKeepsItsGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the earlier feed another owner and group";
  set_up(50, 100, new_episode_published());
  struct Case {
    const char* fault;
    uid_t owner;
    gid_t group;
  };
  const Case cases[] = {
      {"", 2000, 3000},
      {"fchown:1:EPERM", 0, 3000},
      {"fchown:*:EPERM", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    write_file(feed_path(), earlier_);
    ASSERT_EQ(chown(feed_path().c_str(), 2000, 3000), 0);
    ASSERT_EQ(chmod(feed_path().c_str(), 0660), 0);
    const ProgramResult result = run(c.fault);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    expect_feed(Left::kReplaced);
    struct stat status {};
    ASSERT_EQ(stat(feed_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, c.owner);
    EXPECT_EQ(status.st_gid, c.group);
    EXPECT_EQ(status.st_mode & 07777, 0660u);
  }
}

// Root that may give files away (CAP_CHOWN) but not change the mode of a file
// it does not own (no CAP_FOWNER), as in a container that drops CAP_FOWNER:
// the feed keeps its mode, its owner and its group, with unnamed temporary
// files and without.
TEST_F(FeedUnderFaults, WithoutCapFownerTheFeedKeepsItsMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the earlier feed another owner and group";
  ProgramRun probe;
  probe.executable = "/usr/bin/setpriv";
  probe.args = {"--inh-caps=-all", "--bounding-set=-fowner", "--", "/bin/true"};
  if (const ProgramResult dropped = run_program(probe); dropped.exit_status != 0) {
    GTEST_SKIP() << "setpriv cannot drop CAP_FOWNER here: " << dropped.err;
  }
  set_up(50, 100, new_episode_published());
  for (const char* fault : {"", "tmpfile:*:EOPNOTSUPP"}) {
    SCOPED_TRACE(fault);
    write_file(feed_path(), earlier_);
    ASSERT_EQ(chown(feed_path().c_str(), 1234, 100), 0);
    ASSERT_EQ(chmod(feed_path().c_str(), 0664), 0);
    ProgramRun program;
    program.executable = "/usr/bin/setpriv";
    program.args = {"--inh-caps=-all", "--bounding-set=-fowner", "--", VELDCAST_BINARY, "-v", feed_path().string()};
    program.environment = {{"http_proxy", archive_->proxy()}, {"no_proxy", std::nullopt}};
    if (*fault != '\0') {
      program.environment.emplace_back("LD_PRELOAD", VELDCAST_FAULT_SHIM);
      program.environment.emplace_back("VELDCAST_FAULT", fault);
      program.environment.emplace_back("ASAN_OPTIONS", asan_options_for_preloading());
    }
    const ProgramResult result = run_program(program);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    expect_feed(Left::kReplaced);
    struct stat status {};
    ASSERT_EQ(stat(feed_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0664u);
    EXPECT_EQ(status.st_uid, 1234u);
    EXPECT_EQ(status.st_gid, 100u);
  }
}

// SIGTERM, SIGINT and SIGHUP while the feed is written stop the run as they
// would during the walk: the write, to a named or an unnamed temporary file,
// is finished, the feed keeps the new episode, and the run ends by that signal.
TEST_F(FeedUnderFaults, AStoppingSignalDuringTheWriteLetsItFinish) {
  set_up(50, 100, new_episode_published());
  struct Case {
    const char* fault;
    int signal;
    const char* name;
  };
  const Case cases[] = {
      {"write:1:TERM", SIGTERM, "SIGTERM"},
      {"fsync:1:INT", SIGINT, "SIGINT"},
      {"linkat:1:HUP", SIGHUP, "SIGHUP"},
      {"rename:1:TERM", SIGTERM, "SIGTERM"},
      {"tmpfile:*:EOPNOTSUPP,write:1:HUP", SIGHUP, "SIGHUP"},
      {"tmpfile:*:EOPNOTSUPP,rename:1:INT", SIGINT, "SIGINT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const ProgramResult result = run(c.fault);
    EXPECT_EQ(result.signal, c.signal) << result.err;
    EXPECT_TRUE(testing::logged(result.err, "WARN",
                                std::string("Stopped by ") + c.name + "; the feed keeps the 1 new episode found so far"))
        << result.err;
    expect_feed(Left::kReplaced);
  }
}

// SIGKILL cannot be caught: while the new feed is written it has no name, so
// a kill leaves nothing behind.
TEST_F(FeedUnderFaults, SigkillDuringTheWriteLeavesNoTemporaryFile) {
  set_up(50, 100, new_episode_published());
  for (const char* fault : {"write:1:KILL", "fsync:1:KILL", "linkat:1:KILL"}) {
    SCOPED_TRACE(fault);
    const ProgramResult result = run(fault);
    EXPECT_EQ(result.signal, SIGKILL) << result.err;
    expect_feed(Left::kEarlier);
  }
}

// An archive whose next episode never answers.
std::vector<std::string> silent_archive() {
  return {testing::episode_entry(kLastEarlierEpisode + 1, "Silent", "2021-11-06", R"("silent": true)")};
}

// A stopping signal while the walk waits for a silent archive stops the walk:
// the feed is written again with the items it holds, and the run ends by
// that signal.
TEST_F(FeedUnderFaults, AStoppingSignalDuringTheWalkRewritesTheFeed) {
  earlier_ = earlier_feed(50, 100);
  replaced_ = without_build_date(earlier_);
  const std::pair<int, const char*> signals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (const auto& [signal_number, name] : signals) {
    SCOPED_TRACE(name);
    archive_.emplace(silent_archive());
    const ProgramResult result = run("", {}, signal_number);
    EXPECT_EQ(result.signal, signal_number) << result.err;
    EXPECT_TRUE(testing::logged(result.err, "WARN",
                                std::string("Stopped by ") + name + "; the feed keeps the 0 new episodes found so far"))
        << result.err;
    expect_feed(Left::kReplaced);
  }
}

// A signal while the earlier feed is read, before any episode is asked for,
// ends the run at once, with one WARN line: the feed stays as it was.
TEST_F(FeedUnderFaults, ASignalWhileTheEarlierFeedIsReadEndsTheRunAtOnce) {
  set_up(50, 100, new_episode_published());
  const std::pair<int, const char*> signals[] = {{SIGTERM, "TERM"}, {SIGINT, "INT"}, {SIGHUP, "HUP"}};
  for (const auto& [signal_number, name] : signals) {
    SCOPED_TRACE(name);
    const std::size_t requests_before = archive_->requested_paths().size();
    // The read waits after the signal, so that the run is still reading when it acts on it.
    const ProgramResult result = run(std::string("fread:1:") + name + ",fread:1:STALL");
    EXPECT_EQ(result.signal, signal_number) << result.err;
    EXPECT_EQ(testing::messages_at(testing::log_lines(result.err), "WARN"),
              std::vector<std::string>{std::string("Stopped at once by SIG") + name + "; the feed is left as it was"});
    EXPECT_EQ(archive_->requested_paths().size(), requests_before) << "the archive was asked";
    expect_feed(Left::kEarlier);
  }
}

// A stop whose write then fails says so: its WARN line tells that the
// episodes could not be written, after the write's ERROR line, and the
// earlier feed stays.
TEST_F(FeedUnderFaults, AStopWhoseWriteFailsSaysSo) {
  earlier_ = earlier_feed(50, 100);
  for (const char* fault : {"write:1:ENOSPC", "rename:1:EIO"}) {
    SCOPED_TRACE(fault);
    archive_.emplace(silent_archive());
    const ProgramResult result = run(fault, {}, SIGINT);
    EXPECT_EQ(result.signal, SIGINT) << result.err;
    EXPECT_EQ(testing::messages_at(testing::log_lines(result.err), "WARN"),
              std::vector<std::string>{"Stopped by SIGINT; the 0 new episodes found so far could not be written"});
    EXPECT_EQ(testing::messages_at(testing::log_lines(result.err), "ERROR").size(), 1u) << result.err;
    expect_feed(Left::kEarlier);
  }
}

// A second SIGTERM or SIGINT more than a second after the stop, here while
// the stop's write waits for a slow disk, ends the run at once: the temporary
// file is removed and the earlier feed stays. A SIGHUP does not; nor does any
// signal while the feed is renamed, which it waits for.
TEST_F(FeedUnderFaults, ASecondSignalAfterASecondEndsTheStopAtOnce) {
  earlier_ = earlier_feed(50, 100);
  replaced_ = without_build_date(earlier_);
  const std::string kept = "Stopped by SIGTERM; the feed keeps the 0 new episodes found so far";
  struct Case {
    const char* fault;
    int second;
    int ended_by;
    std::string warning;
    Left left;
  };
  const Case cases[] = {
      {"fsync:1:STALL", SIGTERM, SIGTERM,
       "Stopped at once by a second signal, SIGTERM; the feed is left as it was", Left::kEarlier},
      {"tmpfile:*:EOPNOTSUPP,fsync:1:STALL", SIGINT, SIGINT,
       "Stopped at once by a second signal, SIGINT; the feed is left as it was", Left::kEarlier},
      {"fsync:1:STALL", SIGHUP, SIGTERM, kept, Left::kReplaced},
      {"rename:1:STALL", SIGINT, SIGTERM, kept, Left::kReplaced},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " " + std::to_string(c.second));
    archive_.emplace(silent_archive());
    const ProgramResult result = run(c.fault, {}, SIGTERM, "-v", c.second);
    EXPECT_EQ(result.signal, c.ended_by) << result.err;
    EXPECT_EQ(testing::messages_at(testing::log_lines(result.err), "WARN"), std::vector<std::string>{c.warning});
    expect_feed(c.left);
  }
}

// SIGKILL at points spread over the whole run of a large rewrite: reading the
// earlier feed, the walk, rendering, writing and replacing.
TEST_F(FeedUnderFaults, SigkillAnywhereInALargeRewriteLeavesOneWholeFeed) {
  set_up(2500, 1000, new_episode_published());
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(run("").exit_status, 0);
  const auto run_time = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);

  // The last points lie at and after the end of an undisturbed run.
  constexpr int kPoints = 18;
  int killed = 0;
  int replaced = 0;
  for (int point = 1; point <= kPoints; ++point) {
    const auto after = run_time * point / (kPoints - 2);
    SCOPED_TRACE("SIGKILL after " + std::to_string(after.count()) + " ms of " + std::to_string(run_time.count()));
    const ProgramResult result = run("", ProgramRun::TimedSignal{SIGKILL, after});
    if (result.signal == SIGKILL) {
      ++killed;
    } else {
      EXPECT_EQ(result.exit_status, 0) << result.err;
    }
    // Between giving the unnamed temporary file its name and renaming it over
    // the feed lies one system call: a SIGKILL there leaves the whole new feed
    // under its temporary name, never a part of one.
    for (const std::string& name : entries(directory_.path())) {
      if (name == "feed.xml") continue;
      EXPECT_TRUE(name.starts_with(".feed.xml.")) << name;
      EXPECT_EQ(without_build_date(read_file(directory_ / name)), replaced_) << "a partial temporary file was left";
      fs::remove(directory_ / name);
    }
    expect_feed(Left::kEither);
    if (read_file(feed_path()) != earlier_) ++replaced;
  }
  std::printf("SIGKILL at %d points of a %zu-byte rewrite taking %lld ms: %d runs killed, %d feeds replaced\n",
              kPoints, earlier_.size(), static_cast<long long>(run_time.count()), killed, replaced);
  EXPECT_GT(killed, 0);
}

// Why this process cannot make a user namespace with a mount namespace of its
// own (as in a chroot, where the kernel refuses one, or where user namespaces
// are off), or nothing when it can.
std::optional<std::string> why_no_user_mount_namespace() {
  ProgramRun probe;
  probe.executable = "/usr/bin/unshare";
  probe.args = {"--user", "--map-root-user", "--mount", "true"};
  const ProgramResult result = run_program(probe);
  if (result.exit_status == 0) return std::nullopt;
  return "unshare --user --map-root-user --mount true: exit status " + std::to_string(result.exit_status) +
         (result.signal != 0 ? ", signal " + std::to_string(result.signal) : "") + ": " + result.err;
}

// A file system that cannot hold the old feed and the new one together: a
// small tmpfs, mounted in a mount namespace of its own where the system lets
// the test make one.
TEST_F(FeedUnderFaults, AFullFileSystemLeavesTheEarlierFeed) {
  if (const auto reason = why_no_user_mount_namespace()) {
    GTEST_SKIP() << "no user and mount namespace can be made here: " << *reason;
  }
  set_up(100, 100, new_episode_published());
  const fs::path mount_point = directory_ / "small";
  const fs::path results = directory_ / "results";
  fs::create_directories(mount_point);
  fs::create_directories(results);
  write_file(directory_ / "earlier.xml", earlier_);
  // Room for the earlier feed and half of it again, in whole pages.
  const std::size_t size = (earlier_.size() * 3 / 2 + 4095) / 4096 * 4096;

  const std::string script =
      "mount -t tmpfs -o size=" + std::to_string(size) + " veldcast-test \"$1\" || exit 77\n"
      "cp \"$2\" \"$1/feed.xml\" || exit 78\n"
      "\"$3\" \"$1/feed.xml\"\n"
      "status=$?\n"
      "cp \"$1/feed.xml\" \"$4/feed.xml\"; ls -A \"$1\" > \"$4/entries\"\n"
      "exit $status\n";
  ProgramRun program;
  program.executable = "/usr/bin/unshare";
  program.args = {"--user", "--map-root-user", "--mount", "/bin/sh", "-c", script, "sh", mount_point.string(),
                  (directory_ / "earlier.xml").string(), VELDCAST_BINARY, results.string()};
  program.environment = {{"http_proxy", archive_->proxy()}, {"no_proxy", std::nullopt}};
  const ProgramResult result = run_program(program);
  if (result.exit_status == 77) {
    GTEST_SKIP() << "no tmpfs can be mounted in a user and mount namespace here: " << result.err;
  }
  EXPECT_EQ(result.exit_status, 1) << result.err;
  EXPECT_TRUE(testing::logged(result.err, "ERROR", "Error writing feed No space left on device")) << result.err;
  EXPECT_EQ(read_file(results / "feed.xml"), earlier_);
  EXPECT_EQ(read_file(results / "entries"), "feed.xml\n");
}

}  // namespace
}  // namespace veldcast
