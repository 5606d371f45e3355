#include "cli/progress_line.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/archive_server.h"
#include "support/log_capture.h"
#include "support/run_program.h"

namespace veldcast::cli {
namespace {

using namespace std::chrono_literals;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::TemporaryDirectory;

const std::string kErase = "\r\x1b[K";

// Standard error of this process goes to a temporary file while the object
// lives, and can be read back meanwhile.
class StderrInFile {
 public:
  StderrInFile() : file_(std::tmpfile()) {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    dup2(fileno(file_), STDERR_FILENO);
  }
  ~StderrInFile() {
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    std::fclose(file_);
  }
  StderrInFile(const StderrInFile&) = delete;
  StderrInFile& operator=(const StderrInFile&) = delete;

  std::string written() const {
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    for (off_t at = 0; (got = pread(fileno(file_), buffer, sizeof buffer, at)) > 0; at += got) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  }

 private:
  std::FILE* file_;
  int saved_ = -1;
};

// The text with every time taken written as "T", so that a slow machine reads the same.
std::string without_times(const std::string& text) {
  const std::string before = "so far, ";
  std::string result;
  std::size_t at = 0;
  for (std::size_t found; (found = text.find(before, at)) != std::string::npos;) {
    result.append(text, at, found + before.size() - at);
    result += "T";
    at = text.find_first_not_of("0123456789hms ", found + before.size());
    if (at == std::string::npos) at = text.size();
  }
  return result.append(text, at, std::string::npos);
}

TEST(ProgressLine, ShowsTheRequestAndTheCountAndIsClearedAtTheEnd) {
  StderrInFile err;
  ProgressLine line({.first_shown_after = 0ms, .redrawn_every = 1h});
  line.asking_for(1098, 0);
  line.episode_added({}, 1);
  line.asking_for(1099, 1);
  line.finish();
  line.asking_for(1100, 1);  // after the end: nothing
  line.finish();
  EXPECT_EQ(without_times(err.written()), kErase + "Asking for episode 1098, 0 new episodes so far, T" +
                                              kErase + "Asking for episode 1099, 1 new episode so far, T" +
                                              kErase);
}

TEST(ProgressLine, AShortWalkShowsNothing) {
  StderrInFile err;
  {
    ProgressLine line({.first_shown_after = 1h, .redrawn_every = 1ms});
    line.asking_for(1098, 0);
    line.episode_added({}, 1);
    line.asking_for(1099, 1);
    std::this_thread::sleep_for(20ms);  // a few ticks, drawing nothing
  }
  EXPECT_EQ(err.written(), "");
}

// One request that takes long: the ticker draws the line again as the seconds
// pass, and the walk's end joins it and clears the line.
TEST(ProgressLine, TimeKeepsMovingWhileARequestWaits) {
  StderrInFile err;
  ProgressLine line({.first_shown_after = 0ms, .redrawn_every = 10ms});
  line.asking_for(1098, 0);
  const std::string second_passed = kErase + "Asking for episode 1098, 0 new episodes so far, 1s";
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (err.written().find(second_passed) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  line.finish();
  const std::string written = err.written();
  EXPECT_TRUE(written.starts_with(kErase + "Asking for episode 1098, 0 new episodes so far, ")) << written;
  EXPECT_NE(written.find(second_passed), std::string::npos) << written;
  EXPECT_TRUE(written.ends_with(kErase)) << written;
  EXPECT_EQ(written.find('\n'), std::string::npos) << written;
  // Drawn again only when the text changes.
  EXPECT_EQ(written.find(second_passed + second_passed), std::string::npos) << written;
}

// The program against an archive that takes 300 ms for each answer: three new
// episodes, three requests each, so that the request for the fourth (the
// archive's 404 page, the walk's end) starts 2.7 s into the walk at the earliest.
class ProgramProgress : public ::testing::Test {
 protected:
  ProgramProgress()
      : archive_({testing::published_episode(1098, "One", testing::date_from_today(-21)),
                  testing::published_episode(1099, "Two", testing::date_from_today(-14)),
                  testing::published_episode(1100, "Three", testing::date_from_today(-7))},
                 "", 300ms) {}

  ProgramResult run(ProgramRun run) {
    TemporaryDirectory directory;
    run.args.push_back((directory / "feed.xml").string());
    run.working_directory = directory.path();
    run.environment.emplace_back("http_proxy", archive_.proxy());
    run.environment.emplace_back("no_proxy", std::nullopt);
    run.environment.emplace_back("TZ", "UTC0");
    return testing::run_program(run);
  }

  testing::ArchiveServer archive_;
};

// The draws of the progress line taken out: what is left is the log as written
// without one. A draw is the erase and the line's text, up to the next erase.
std::string without_progress(const std::string& text) {
  const std::string status = "Asking for episode ";
  std::string result;
  std::size_t at = 0;
  for (std::size_t found; (found = text.find(kErase, at)) != std::string::npos;) {
    result.append(text, at, found - at);
    at = found + kErase.size();
    if (text.compare(at, status.size(), status) == 0) at = std::min(text.find('\r', at), text.size());
  }
  return result.append(text, at, std::string::npos);
}

const std::string kWalkEnd = "WARN - Got an error trying to get episode data (ep#1101): ";

TEST_F(ProgramProgress, ShowsOnATerminalAndNeverMixesWithTheLog) {
  ProgramRun terminal;
  terminal.args = {"-v"};
  terminal.environment = {{"TERM", "xterm-256color"}, {"NO_COLOR", "1"}};
  ProgramRun pipe = terminal;
  terminal.stderr_on_terminal = true;
  // The same run on a pipe, side by side: the log as it is without the line.
  auto on_pipe = std::async(std::launch::async, [this, pipe] { return run(pipe); });
  const ProgramResult shown = run(terminal);
  const ProgramResult plain = on_pipe.get();
  ASSERT_EQ(shown.exit_status, 0) << shown.err;
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  const std::vector<std::string> log = testing::log_lines(plain.err);
  ASSERT_EQ(log.size(), 1u) << plain.err;
  EXPECT_TRUE(log[0].starts_with(kWalkEnd)) << plain.err;

  // The line stands before the walk's last WARN record, which clears it first
  // and draws it again after itself; the walk's end clears it.
  const std::string status = "Asking for episode 1101, 3 new episodes so far, ";
  const std::size_t record_end = shown.err.rfind('\n');
  ASSERT_NE(record_end, std::string::npos) << shown.err;
  const std::size_t record_erase = shown.err.rfind(kErase, record_end);
  const std::size_t status_erase = shown.err.rfind(kErase, record_erase - 1);
  ASSERT_TRUE(record_erase != std::string::npos && status_erase != std::string::npos) << shown.err;
  EXPECT_EQ(shown.err.substr(status_erase, kErase.size() + status.size()), kErase + status) << shown.err;
  const std::size_t record = record_erase + kErase.size();
  EXPECT_EQ(testing::log_lines(shown.err.substr(record, record_end + 1 - record)), log) << shown.err;
  EXPECT_EQ(shown.err.substr(record_end + 1, status.size()), status) << shown.err;
  EXPECT_TRUE(shown.err.ends_with(kErase)) << shown.err;
  EXPECT_EQ(testing::log_lines(without_progress(shown.err)), log) << shown.err;
  EXPECT_EQ(without_progress(shown.err).find('\r'), std::string::npos) << shown.err;
}

// Nowhere else: not on a pipe nor in the journal, not on a terminal of unknown
// or dumb type, not with -q. There standard error holds the log alone.
TEST_F(ProgramProgress, ShowsNowhereElse) {
  struct Case {
    const char* name;
    bool terminal;
    bool journal;
    std::optional<std::string> term;
    std::vector<std::string> args;
    bool logged;                 // the walk's WARN record, else nothing
    std::string priority = "";  // in front of the record
  };
  const Case cases[] = {
      {"pipe", false, false, "xterm-256color", {"-v"}, true},
      {"journal", false, true, "xterm-256color", {"-v"}, true, "<4>"},
      {"TERM=dumb", true, false, "dumb", {"-v"}, true},
      {"TERM unset", true, false, std::nullopt, {"-v"}, true},
      {"-q", true, false, "xterm-256color", {"-v", "-q"}, false},
  };
  // The runs side by side, each a walk of three seconds.
  std::vector<std::future<ProgramResult>> results;
  for (const Case& c : cases) {
    ProgramRun case_run;
    case_run.args = c.args;
    case_run.environment = {{"TERM", c.term}, {"NO_COLOR", "1"}};
    case_run.stderr_on_terminal = c.terminal;
    case_run.stderr_is_journal_stream = c.journal;
    results.push_back(std::async(std::launch::async, [this, case_run] { return run(case_run); }));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const ProgramResult result = results[i].get();
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err.find_first_of("\r\x1b"), std::string::npos) << result.err;
    if (!c.logged) {
      EXPECT_EQ(result.err, "");
      continue;
    }
    ASSERT_TRUE(result.err.starts_with(c.priority)) << result.err;
    const std::vector<std::string> log = testing::log_lines(result.err.substr(c.priority.size()));
    ASSERT_EQ(log.size(), 1u) << result.err;
    EXPECT_TRUE(log[0].starts_with(kWalkEnd)) << result.err;
    EXPECT_TRUE(result.err.ends_with("\n")) << result.err;
  }
}

}  // namespace
}  // namespace veldcast::cli
