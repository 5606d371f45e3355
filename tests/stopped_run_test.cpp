// The real program stopped by a signal during its walk: it writes the feed
// with every episode it gathered whole, says so in one WARN line, and ends by
// that signal, also when the signal comes twice or the walk waits for a name
// lookup; runs that are each stopped complete a long walk together.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/file_handle.h"
#include "output/earlier_feed.h"
#include "support/archive_server.h"
#include "support/feed_files.h"
#include "support/log_capture.h"
#include "support/private_network.h"
#include "support/run_program.h"
#include "tarnwell/archive_site.h"
#include "tarnwell/checkpoint_writer.h"
#include "tarnwell/http_archive.h"
#include "tarnwell/sync.h"

namespace veldcast {
namespace {

using namespace std::chrono_literals;
using testing::entries;
using testing::episode_entry;
using testing::ArchiveServer;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::published_episode;
using testing::read_file;
using testing::TemporaryDirectory;

constexpr std::uint32_t kFirstEpisode = 1098;

std::string record_path(std::uint32_t episode) { return "/archives/show_data/" + std::to_string(episode); }
std::string media_path(std::uint32_t episode, int hour) {
  return "/media/" + std::to_string(episode) + "-" + std::to_string(hour) + ".mp3";
}

// Published episodes `first` to `last`.
std::vector<std::string> published(std::uint32_t first, std::uint32_t last) {
  std::vector<std::string> entries;
  for (std::uint32_t number = first; number <= last; ++number) {
    entries.push_back(published_episode(number, "Episode " + std::to_string(number), "2021-11-06"));
  }
  return entries;
}

// The titles of the feed's items, in order.
std::vector<std::string> item_titles(const std::string& feed) {
  static const std::regex title("<item>\\s*<title>([^<]*)</title>");
  std::vector<std::string> titles;
  for (auto it = std::sregex_iterator(feed.begin(), feed.end(), title); it != std::sregex_iterator(); ++it) {
    titles.push_back((*it)[1]);
  }
  return titles;
}

// The titles of both hours of episodes `first` to `last`.
std::vector<std::string> titles_of(std::uint32_t first, std::uint32_t last) {
  std::vector<std::string> titles;
  for (std::uint32_t number = first; number <= last; ++number) {
    titles.push_back("Episode " + std::to_string(number) + " (hour 1)");
    titles.push_back("Episode " + std::to_string(number) + " (hour 2)");
  }
  return titles;
}

std::string stop_line(const char* signal_name, int added) {
  return std::string("Stopped by ") + signal_name + "; the feed keeps the " + std::to_string(added) +
         (added == 1 ? " new episode" : " new episodes") + " found so far";
}

// A DNS server on 127.0.0.1 that takes every query and never answers, as a
// name server behind a dead link seems to the resolver.
class SilentNameServer {
 public:
  SilentNameServer() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~SilentNameServer() {
    if (fd_ >= 0) close(fd_);
  }
  SilentNameServer(const SilentNameServer&) = delete;
  SilentNameServer& operator=(const SilentNameServer&) = delete;

  bool bound() const { return bound_; }

  // Whether a query has arrived so far.
  bool queried() {
    char query[512];
    while (recv(fd_, query, sizeof query, MSG_DONTWAIT) > 0) queried_ = true;
    return queried_;
  }

 private:
  int fd_;
  bool bound_ = false;
  bool queried_ = false;
};

class StoppedRun : public ::testing::Test {
 protected:
  std::filesystem::path feed_path() const { return directory_ / "feed.xml"; }

  ProgramRun program(ArchiveServer& archive, std::vector<std::string> args) const {
    ProgramRun run;
    run.args = std::move(args);
    run.environment = {{"http_proxy", archive.proxy()}, {"no_proxy", std::nullopt}};
    return run;
  }

  // Runs the program on the feed file with -v, and sends `signal_number` as
  // soon as the archive has seen a request for `path`.
  ProgramResult run_stopped_at(ArchiveServer& archive, const std::string& path, int signal_number) {
    ProgramRun run = program(archive, {"-v", feed_path().string()});
    run.signals_when = {{signal_number, [&archive, path] { return archive.was_requested(path); }}};
    return run_program(run);
  }

  void expect_no_temporary_file() const {
    EXPECT_EQ(entries(directory_.path()), std::set<std::string>{"feed.xml"}) << "a temporary file was left";
  }

  TemporaryDirectory directory_;
};

// A stop while the record request waits for a silent archive, for each of
// the three signals: the episodes before it are kept, it is not.
TEST_F(StoppedRun, ASignalWhileARecordRequestWaitsKeepsTheEpisodesBeforeIt) {
  struct Case {
    int signal;
    const char* name;
  };
  for (const Case c : {Case{SIGTERM, "SIGTERM"}, Case{SIGINT, "SIGINT"}, Case{SIGHUP, "SIGHUP"}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(feed_path());
    std::vector<std::string> episodes = published(kFirstEpisode, kFirstEpisode + 2);
    episodes.push_back(episode_entry(kFirstEpisode + 3, "Silent", "2021-11-06", R"("silent": true)"));
    ArchiveServer archive(episodes);
    const ProgramResult result = run_stopped_at(archive, record_path(kFirstEpisode + 3), c.signal);
    EXPECT_EQ(result.signal, c.signal) << result.err;
    EXPECT_EQ(testing::messages_at(testing::log_lines(result.err), "WARN"),
              std::vector<std::string>{stop_line(c.name, 3)});
    const std::string feed = read_file(feed_path());
    EXPECT_TRUE(testing::is_feed(feed));
    EXPECT_EQ(item_titles(feed), titles_of(kFirstEpisode, kFirstEpisode + 2));
    expect_no_temporary_file();
  }
}

// The same stop signalled twice: timeout(1) signals the program and then its
// process group, a closing terminal sends two SIGHUPs, within a millisecond.
// The second belongs to the stop: the feed keeps the episodes before it.
TEST_F(StoppedRun, ASignalRepeatedAtOnceIsTheSameStop) {
  struct Case {
    int first;
    const char* name;
    int second;
    std::chrono::microseconds apart;
  };
  const Case cases[] = {
      {SIGTERM, "SIGTERM", SIGTERM, 0us}, {SIGTERM, "SIGTERM", SIGTERM, 1000us}, {SIGHUP, "SIGHUP", SIGHUP, 0us},
      {SIGHUP, "SIGHUP", SIGHUP, 1000us}, {SIGINT, "SIGINT", SIGTERM, 500us},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", then signal " + std::to_string(c.second) + " " +
                 std::to_string(c.apart.count()) + " us later");
    std::filesystem::remove(feed_path());
    std::vector<std::string> episodes = published(kFirstEpisode, kFirstEpisode + 2);
    episodes.push_back(episode_entry(kFirstEpisode + 3, "Silent", "2021-11-06", R"("silent": true)"));
    ArchiveServer archive(episodes);
    ProgramRun run = program(archive, {"-v", feed_path().string()});
    const std::string silent = record_path(kFirstEpisode + 3);
    run.signals_when = {{c.first, [&archive, silent] { return archive.was_requested(silent); }, c.second, c.apart}};
    const ProgramResult result = run_program(run);
    EXPECT_EQ(result.signal, c.first) << result.err;
    EXPECT_EQ(testing::messages_at(testing::log_lines(result.err), "WARN"),
              std::vector<std::string>{stop_line(c.name, 3)});
    EXPECT_EQ(item_titles(read_file(feed_path())), titles_of(kFirstEpisode, kFirstEpisode + 2));
    expect_no_temporary_file();
  }
}

// Runs under timeout(1), as the README's cron line starts them, 100 at once,
// each ended by its time limit in the middle of its walk: each feed keeps
// every episode its run gathered, as many as its WARN line says.
TEST_F(StoppedRun, RunsEndedByTimeoutKeepTheirEpisodes) {
  constexpr int kRuns = 100;
  ArchiveServer archive(published(kFirstEpisode, kFirstEpisode + 999), "", std::chrono::milliseconds(20));
  auto feed_of = [this](int run) { return directory_ / ("feed-" + std::to_string(run) + ".xml"); };
  // Each run is to be stopped in the middle of its walk: three seconds, and
  // twice the time a hundred programs take to start one after the other where
  // starting is slow (under an emulator or the sanitizers).
  testing::run_veldcast({"--version"});  // the first run of a test process also starts a server
  const auto before_start = std::chrono::steady_clock::now();
  testing::run_veldcast({"--version"});
  const std::chrono::duration<double> start_time = std::chrono::steady_clock::now() - before_start;
  const std::string time_limit = std::to_string(3 + 2 * kRuns * start_time.count()) + "s";
  std::vector<ProgramResult> results(kRuns);
  std::vector<std::thread> runs;
  for (int run_number = 0; run_number < kRuns; ++run_number) {
    runs.emplace_back([&, run_number] {
      ProgramRun run = program(archive, {"-k", "60s", time_limit, VELDCAST_BINARY, "-v", feed_of(run_number).string()});
      run.executable = "/usr/bin/timeout";
      results[static_cast<std::size_t>(run_number)] = run_program(run);
    });
  }
  for (std::thread& run : runs) run.join();

  static const std::regex kept_line("Stopped by SIGTERM; the feed keeps the ([0-9]+) new episodes? found so far");
  std::set<std::string> feeds;
  for (int run_number = 0; run_number < kRuns; ++run_number) {
    SCOPED_TRACE("run " + std::to_string(run_number));
    const ProgramResult& result = results[static_cast<std::size_t>(run_number)];
    feeds.insert(feed_of(run_number).filename().string());
    EXPECT_EQ(result.exit_status, 124) << "not ended by its time limit: " << result.err;
    const std::vector<std::string> warnings = testing::messages_at(testing::log_lines(result.err), "WARN");
    std::smatch kept;
    ASSERT_TRUE(warnings.size() == 1 && std::regex_match(warnings[0], kept, kept_line)) << result.err;
    const std::uint32_t episodes = static_cast<std::uint32_t>(std::stoul(kept[1]));
    EXPECT_GE(episodes, 1u);
    EXPECT_EQ(item_titles(read_file(feed_of(run_number))), titles_of(kFirstEpisode, kFirstEpisode + episodes - 1));
  }
  EXPECT_EQ(entries(directory_.path()), feeds) << "a temporary file was left";
}

// A probe of a host whose name the resolver asks a name server about that
// never answers: the stop still ends the run at once, well before the
// resolver would give up (two tries of five seconds), and the feed keeps the
// episode before it. In a network of the test's own, whose only name server
// is silent.
TEST_F(StoppedRun, AStopDuringANameLookupThatGetsNoAnswerEndsTheRunSoon) {
  if (!testing::in_private_network()) {
    const testing::PrivateRun copy =
        testing::run_in_private_network("nameserver 127.0.0.1\noptions timeout:5 attempts:2\n");
    if (!copy.made) GTEST_SKIP() << copy.reason;
    EXPECT_EQ(copy.exit_status, 0) << copy.output;
    return;
  }
  SilentNameServer name_server;
  ASSERT_TRUE(name_server.bound()) << std::strerror(errno);
  std::vector<std::string> episodes = published(kFirstEpisode, kFirstEpisode);
  episodes.push_back(testing::episode_with_files(kFirstEpisode + 1, "2021-11-06", "http://media.silent.example/1.mp3",
                                                 "http://media.silent.example/2.mp3"));
  ArchiveServer archive(episodes);
  ProgramRun run = program(archive, {"-v", feed_path().string()});
  run.environment.emplace_back("no_proxy", "silent.example");  // the probe looks the name up itself
  std::chrono::steady_clock::time_point signalled;
  run.signals_when = {{SIGTERM, [&name_server, &signalled] {
                         if (!name_server.queried()) return false;
                         signalled = std::chrono::steady_clock::now();
                         return true;
                       }}};
  const ProgramResult result = run_program(run);
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 3s) << "the stop waited for the resolver";
  EXPECT_EQ(result.signal, SIGTERM) << result.err;
  EXPECT_EQ(testing::messages_at(testing::log_lines(result.err), "WARN"),
            std::vector<std::string>{stop_line("SIGTERM", 1)});
  EXPECT_EQ(item_titles(read_file(feed_path())), titles_of(kFirstEpisode, kFirstEpisode));
  expect_no_temporary_file();
}

// A record body that trickles in for far longer than its 30 s limit is cut
// short by the stop; the run ends long before that limit.
TEST_F(StoppedRun, ASignalInsideATricklingRecordBodyEndsTheRequest) {
  std::vector<std::string> episodes = published(kFirstEpisode, kFirstEpisode);
  episodes.push_back(episode_entry(kFirstEpisode + 1, "Trickle", "2021-11-06", R"("trickle": 200)"));
  ArchiveServer archive(episodes);
  const auto started = std::chrono::steady_clock::now();
  const ProgramResult result = run_stopped_at(archive, record_path(kFirstEpisode + 1), SIGTERM);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << "the stop waited for the body";
  EXPECT_EQ(result.signal, SIGTERM) << result.err;
  EXPECT_TRUE(testing::logged(result.err, "WARN", stop_line("SIGTERM", 1))) << result.err;
  EXPECT_EQ(item_titles(read_file(feed_path())), titles_of(kFirstEpisode, kFirstEpisode));
  expect_no_temporary_file();
}

// An episode whose second probe was waiting when the stop came is dropped
// whole: the feed never holds one hour of an episode alone.
TEST_F(StoppedRun, ASignalWhileTheSecondProbeWaitsDropsThatEpisodeWhole) {
  ArchiveServer archive(published(kFirstEpisode, kFirstEpisode + 3), "\"" + media_path(kFirstEpisode + 2, 2) +
                                                                        "\": \"silent\"");
  const ProgramResult result = run_stopped_at(archive, media_path(kFirstEpisode + 2, 2), SIGINT);
  EXPECT_EQ(result.signal, SIGINT) << result.err;
  EXPECT_TRUE(testing::logged(result.err, "WARN", stop_line("SIGINT", 2))) << result.err;
  EXPECT_EQ(item_titles(read_file(feed_path())), titles_of(kFirstEpisode, kFirstEpisode + 1));
  expect_no_temporary_file();

  // The next run asks for the dropped episode again and adds it whole.
  ArchiveServer later(published(kFirstEpisode, kFirstEpisode + 3));
  EXPECT_EQ(run_program(program(later, {"-q", feed_path().string()})).exit_status, 0);
  const std::vector<std::string> resumed_paths = later.requested_paths();
  ASSERT_FALSE(resumed_paths.empty()) << "the next run asked the archive nothing";
  EXPECT_EQ(resumed_paths.front(), record_path(kFirstEpisode + 2));
  EXPECT_EQ(item_titles(read_file(feed_path())), titles_of(kFirstEpisode, kFirstEpisode + 3));
}

// To standard output the stopped run writes the feed too, and ends the same way.
TEST_F(StoppedRun, AStoppedRunWritesToStandardOutputToo) {
  std::vector<std::string> episodes = published(kFirstEpisode, kFirstEpisode + 1);
  episodes.push_back(episode_entry(kFirstEpisode + 2, "Silent", "2021-11-06", R"("silent": true)"));
  ArchiveServer archive(episodes);
  ProgramRun run = program(archive, {"-v"});
  run.signals_when = {{SIGTERM, [&archive] { return archive.was_requested(record_path(kFirstEpisode + 2)); }}};
  const ProgramResult result = run_program(run);
  EXPECT_EQ(result.signal, SIGTERM) << result.err;
  EXPECT_TRUE(testing::is_feed(result.out));
  EXPECT_EQ(item_titles(result.out), titles_of(kFirstEpisode, kFirstEpisode + 1));
}

// Whether a process whose command line names `path` waits in the kernel for a
// FIFO's other end.
bool waits_to_open_fifo(const std::filesystem::path& path) {
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    if (read_file(process.path() / "cmdline").find(path.string()) == std::string::npos) continue;
    const std::string waits_in = read_file(process.path() / "wchan");
    if (waits_in == "wait_for_partner" || waits_in == "fifo_open") return true;
  }
  return false;
}

// A feed written in place may wait for a reader that never comes: a FIFO that
// nobody opens. The first signal then ends the run at once, and says so.
TEST_F(StoppedRun, ASignalWhileTheFeedWaitsForItsReaderEndsTheRunAtOnce) {
  const std::filesystem::path fifo = directory_ / "feed.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  ArchiveServer archive(published(kFirstEpisode, kFirstEpisode));
  ProgramRun run = program(archive, {"-v", fifo.string()});
  std::optional<std::chrono::steady_clock::time_point> walked, signalled;
  const auto now = [] { return std::chrono::steady_clock::now(); };
  run.signals_when = {
      // Once the walk is over and the program waits to open the FIFO (or,
      // where the kernel does not say what a process waits for, well after).
      {SIGTERM,
       [&] {
         if (!walked && archive.was_requested(record_path(kFirstEpisode + 1))) walked = now();
         if (!walked || !(waits_to_open_fifo(fifo) || now() - *walked > 5s)) return false;
         signalled = now();
         return true;
       }},
      // So that a run that goes on waiting fails the test rather than hangs.
      {SIGKILL, [&] { return now() - *signalled > 30s; }},
  };
  const ProgramResult result = run_program(run);
  EXPECT_EQ(result.signal, SIGTERM) << result.err;
  const std::vector<std::string> warnings = testing::messages_at(testing::log_lines(result.err), "WARN");
  ASSERT_FALSE(warnings.empty()) << result.err;
  EXPECT_EQ(warnings.back(), "Stopped at once by SIGTERM; the feed is cut short") << result.err;
}

// A run killed outright after a checkpoint keeps the checkpoint's episodes,
// and the next run resumes after them. The walk that keeps checkpoints runs
// in a child process, through the library with a checkpoint after every
// episode, so that it can be killed midway.
TEST_F(StoppedRun, ACheckpointSurvivesSigkillAndTheNextRunResumesFromIt) {
  std::vector<std::string> episodes = published(kFirstEpisode, kFirstEpisode + 4);
  episodes.push_back(episode_entry(kFirstEpisode + 5, "Silent", "2021-11-06", R"("silent": true)"));
  ArchiveServer archive(episodes);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Every request goes to the archive server, as the program's own would.
    setenv("http_proxy", archive.proxy().c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    const tarnwell::ArchiveSite site = tarnwell::ArchiveSite::built_in();
    tarnwell::CheckpointWriter checkpoints(feed_path().string(), site, std::chrono::steady_clock::now(), 0s);
    const auto synced = tarnwell::sync_channel(site, nullptr, tarnwell::HttpArchive::maker(site), &checkpoints);
    _exit(synced ? 0 : 1);
  }
  // The checkpoint of an episode is written before the next record is asked for.
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (!archive.was_requested(record_path(kFirstEpisode + 5)) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(10ms);
  }
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(item_titles(read_file(feed_path())), titles_of(kFirstEpisode, kFirstEpisode + 4));
  expect_no_temporary_file();

  ArchiveServer later(published(kFirstEpisode, kFirstEpisode + 6));
  const ProgramResult resumed = run_program(program(later, {"-q", feed_path().string()}));
  EXPECT_EQ(resumed.exit_status, 0) << resumed.err;
  const std::vector<std::string> resumed_paths = later.requested_paths();
  ASSERT_FALSE(resumed_paths.empty()) << "the next run asked the archive nothing";
  EXPECT_EQ(resumed_paths.front(), record_path(kFirstEpisode + 5));
  EXPECT_EQ(item_titles(read_file(feed_path())), titles_of(kFirstEpisode, kFirstEpisode + 6));
}

// A first walk too long for any one run's time limit, as timeout(1) ends each
// run with SIGTERM: every run adds what it gathered, none adds an episode
// twice, and together they reach the end of the archive.
TEST_F(StoppedRun, TimeLimitedRunsCompleteALongWalkTogether) {
  constexpr std::uint32_t kLast = kFirstEpisode + 59;
  ArchiveServer archive(published(kFirstEpisode, kLast), "", std::chrono::milliseconds(20));
  constexpr int kMostRuns = 40;
  const std::vector<std::string> all_titles = titles_of(kFirstEpisode, kLast);
  int stopped_runs = 0;
  std::size_t items_before = 0;
  for (int run_number = 0; run_number < kMostRuns; ++run_number) {
    ProgramRun run = program(archive, {"-q", feed_path().string()});
    run.timed_signal = ProgramRun::TimedSignal{SIGTERM, 1500ms};
    const ProgramResult result = run_program(run);
    const std::vector<std::string> titles = item_titles(read_file(feed_path()));
    ASSERT_LE(titles.size(), all_titles.size());
    EXPECT_TRUE(std::equal(titles.begin(), titles.end(), all_titles.begin())) << "run " << run_number;
    EXPECT_GE(titles.size(), items_before);
    items_before = titles.size();
    if (result.exit_status == 0) break;
    EXPECT_EQ(result.signal, SIGTERM) << result.err;
    ++stopped_runs;
  }
  EXPECT_GE(stopped_runs, 1) << "no run was stopped: the walk is too short for this test";
  EXPECT_EQ(item_titles(read_file(feed_path())), all_titles);
  expect_no_temporary_file();
}

}  // namespace
}  // namespace veldcast
