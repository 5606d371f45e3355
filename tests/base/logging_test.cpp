// Log lines as the real program writes them on standard error.
#include "base/logging.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/archive_server.h"
#include "support/log_capture.h"
#include "support/run_program.h"
#include "support/scoped_environment.h"
#include "support/text_shape.h"

namespace veldcast {
namespace {

using testing::lines_of;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::TemporaryDirectory;
using testing::has_shape;
using testing::run_program;

// The shape is 19 characters long, so the offset of a log line starts at index 19.
constexpr std::string_view kTimestampShape = "####-##-##T##:##:##";
constexpr std::string_view kEsc = "\x1b";

// The level stays as text, so a failed comparison can show an unexpected name as it was written.
struct LogLine {
  std::string offset;
  std::string level;
  std::string message;
};

// Splits "YYYY-MM-DDTHH:MM:SS+HH:MM - LEVEL - message"; nothing when the line
// has another form.
std::optional<LogLine> parse_line(const std::string& line) {
  // 19 characters of date and time plus 6 of offset make 25: the first " - " must start at index
  // 25 and the level at index 28.
  const std::size_t stamp_length = kTimestampShape.size() + 6;
  // The length check comes first because substr throws for a start past the end; it ensures that
  // the stamp and the first separator fit before they are cut out or compared.
  if (line.size() < stamp_length + 3 || !has_shape(line.substr(0, kTimestampShape.size()), kTimestampShape)) {
    return std::nullopt;
  }
  const std::string offset = line.substr(kTimestampShape.size(), 6);
  // The sign may be one of two characters, so it is tested apart from the fixed shape of the other
  // five.
  if (!(offset[0] == '+' || offset[0] == '-') || !has_shape(offset.substr(1), "##:##")) return std::nullopt;
  if (line.compare(stamp_length, 3, " - ") != 0) return std::nullopt;
  // The search stops at the first separator after the level, so a message with its own " - " stays
  // whole: "... - ERROR - a - b" gives the level "ERROR" and the message "a - b".
  const std::size_t level_end = line.find(" - ", stamp_length + 3);
  if (level_end == std::string::npos) return std::nullopt;
  return LogLine{offset, line.substr(stamp_length + 3, level_end - stamp_length - 3),
                 line.substr(level_end + 3)};
}

struct ColouredRecord {
  std::string colour;  // the sequence after the leading reset
  std::string line;    // without its line feed
};

// Splits text of the form (ESC[0m ESC[3Xm LINE \n ESC[0m)*; an empty list when
// the text has another form.
std::vector<ColouredRecord> coloured_records(const std::string& text) {
  const std::string reset = "\x1b[0m";
  std::vector<ColouredRecord> records;
  std::size_t at = 0;
  while (at < text.size()) {
    // The order of the two tests matters: once the 4-byte reset has matched, the start of the
    // 5-byte colour sequence is at most text.size(), which substr still accepts.
    if (text.compare(at, reset.size(), reset) != 0 || !has_shape(text.substr(at + reset.size(), 5), "\x1b[##m")) {
      return {};
    }
    const std::size_t line_start = at + reset.size() + 5;
    const std::size_t line_end = text.find('\n', line_start);
    // A comparison that starts at text.size() is allowed and finds nothing equal, so text that
    // ends with the line feed and lacks the closing reset is refused. One bad record discards
    // those already collected.
    if (line_end == std::string::npos || text.compare(line_end + 1, reset.size(), reset) != 0) return {};
    records.push_back({text.substr(at + reset.size(), 5), text.substr(line_start, line_end - line_start)});
    // The closing reset is consumed here, so the next record must bring a leading reset of its
    // own; between two records there are two resets in a row.
    at = line_end + 1 + reset.size();
  }
  return records;
}

// An unknown level gives an empty string, which can never equal the five-byte colour of a parsed
// record, so the comparison in the colour test fails for it.
std::string level_colour(const std::string& level) {
  if (level == "ERROR") return "\x1b[31m";
  if (level == "WARN") return "\x1b[35m";
  if (level == "INFO") return "\x1b[33m";
  if (level == "DEBUG") return "\x1b[36m";
  if (level == "TRACE") return "\x1b[34m";
  return "";
}

// The temporary directory becomes the working directory, so files the program creates under
// relative names land there. A variable paired with no value stands for one that is unset.
ProgramResult run_in(const TemporaryDirectory& directory, std::vector<std::string> args,
                     std::vector<std::pair<std::string, std::optional<std::string>>> environment = {}) {
  ProgramRun run;
  run.args = std::move(args);
  run.working_directory = directory.path();
  run.environment = std::move(environment);
  return run_program(run);
}

TEST(LogLine, TimestampCarriesTheLocalOffset) {
  // POSIX zone strings count hours west of Greenwich as positive, the reverse of the written
  // offset: "<+01>-1" is one hour east, "+01:00", and "<-0530>5:30" is west, "-05:30". The Etc/GMT
  // names reverse the sign in the same way.
  const std::pair<std::string, std::string> zones[] = {
      {"UTC0", "+00:00"},
      {"Etc/GMT-1", "+01:00"},
      {"<+01>-1", "+01:00"},
      {"<-0530>5:30", "-05:30"},
  };
  for (const auto& [zone, offset] : zones) {
    TemporaryDirectory directory;
    // No output file is given, so the program falls back to its default and logs the DEBUG line
    // that is searched for below; -vvv is needed for that line to appear.
    const ProgramResult result = run_in(directory, {"-vvv"}, {{"TZ", zone}});
    const std::vector<std::string> lines = lines_of(result.err);
    ASSERT_FALSE(lines.empty()) << zone;
    for (const std::string& line : lines) {
      const auto parsed = parse_line(line);
      ASSERT_TRUE(parsed.has_value()) << zone << ": " << line;
      EXPECT_EQ(parsed->offset, offset) << zone;
    }
    EXPECT_NE(result.err.find(offset + " - DEBUG - Using default for feed output\n"), std::string::npos)
        << zone << ": " << result.err;
  }
}

// Only the program's own targets are written, whatever the level.
TEST(LogFilter, PassesOnlyTheProgramsOwnTargets) {
  // A target passes as the bare name or as the name followed by "::". Comparing the prefix alone
  // would let "veldcastx" and "veldcast:utils" through; the match also minds case and starts at
  // the first character.
  const std::pair<std::string, bool> targets[] = {
      {"veldcast", true},    {"veldcast::tarnwell", true}, {"veldcast::utils::x", true},
      {"veldcastx", false},  {"veldcast:", false},         {"veldcast:utils", false},
      {"Veldcast", false},   {"curl", false},              {"", false},
      {"x::veldcast", false},
  };
  // The logger's settings belong to the whole process and outlast the test, so the test sets what
  // it needs here and calls init_logging again at its end.
  init_logging(4, false);
  for (const auto& [target, written] : targets) {
    ::testing::internal::CaptureStderr();
    // An ERROR record passes the level threshold set above, so the target alone decides whether it
    // is written.
    log_record(LogLevel::kError, target, "m");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.ends_with(" - ERROR - m\n"), written) << "[" << target << "] " << err;
    EXPECT_EQ(err.empty(), !written) << "[" << target << "] " << err;
  }
  init_logging(0, true);
}

// Text from outside can neither start a forged line with a carriage return nor
// drive the terminal: control characters become visible escapes. Line feed and
// tab stay, and so does every other byte, valid UTF-8 or not.
TEST(LogLine, WritesControlCharactersOfTheMessageAsEscapes) {
  // U+0080 to U+009F take two bytes in UTF-8, c2 80 to c2 9f, and are escaped as one character; c2
  // a0 lies just past them and stays. A lone 85 or a final c2 is no character and stays too. The
  // literal is split before "1m" because a hex escape would otherwise take in the digit 1.
  const std::pair<std::string, std::string> cases[] = {
      {"\x1b[2J\x1b]0;title\x07", "\\u{1b}[2J\\u{1b}]0;title\\u{7}"},
      {"forged\r2021-01-01T00:00:00+00:00 - ERROR - x", "forged\\u{d}2021-01-01T00:00:00+00:00 - ERROR - x"},
      {std::string("nul\0byte", 8), "nul\\u{0}byte"},
      {"del\x7f", "del\\u{7f}"},
      {"c1 \xc2\x80 \xc2\x9b" "1m \xc2\x9f", "c1 \\u{80} \\u{9b}1m \\u{9f}"},
      {"two\nlines\tand tab", "two\nlines\tand tab"},
      {"\xc2\xa0 \xc3\xa9 \xe2\x80\x8b \x85 \xc2", "\xc2\xa0 \xc3\xa9 \xe2\x80\x8b \x85 \xc2"},
      {"\\u{1b} stays as written", "\\u{1b} stays as written"},
  };
  init_logging(4, false);
  for (const auto& [message, written] : cases) {
    ::testing::internal::CaptureStderr();
    log_record(LogLevel::kWarn, "veldcast", message);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The timestamp changes from run to run, so the comparison covers the end of the line from the
    // level on.
    EXPECT_TRUE(err.ends_with(" - WARN - " + written + "\n")) << written << "\n" << err;
  }
  init_logging(0, true);
}

// An archive record's title reaches the log as the program's INFO line.
TEST(LogLine, EscapesControlCharactersFromTheArchive) {
  testing::ArchiveServer archive({testing::published_episode(1098, R"(\u001b[31mRed\r\u0085 Tunes)", "2021-11-06")});
  TemporaryDirectory directory;
  ProgramRun run;
  run.args = {"-vv", (directory / "feed.xml").string()};
  run.environment = {{"http_proxy", archive.proxy()}, {"no_proxy", std::nullopt}};
  const ProgramResult result = run_program(run);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_NE(result.err.find(" - INFO - New episode \\u{1b}[31mRed\\u{d}\\u{85} Tunes (hour 1)\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find('\x1b'), std::string::npos);
}

// A message is built only when its level is written.
TEST(LogFilter, BuildsNoMessageBelowTheThreshold) {
  int built = 0;
  const auto message = [&built] {
    ++built;
    return std::string("m");
  };
  // A count of 1 lets WARN through and stops INFO, so one of the two calls below builds its
  // message. If the macros evaluated their argument first, the counter would reach 2.
  init_logging(1, false);
  ::testing::internal::CaptureStderr();
  LOG_INFO("veldcast", message());
  LOG_WARN("veldcast", message());
  ::testing::internal::GetCapturedStderr();
  init_logging(0, true);
  EXPECT_EQ(built, 1);
}

// The -v count sets the most detailed level written; -q silences everything.
// Writing to /dev/full makes the program log an ERROR line; /dev/full itself
// reads as an endless run of NUL bytes, so the earlier feed is /dev/null.
TEST(LogThreshold, FollowsTheVerbosityCount) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> allowed_levels;
    bool error_line;
    bool debug_lines;
  };
  // Separate -v options add up like "-vvvv", and -q wins over any number of them. The allowed
  // levels are an upper bound: a level in the list need not appear, but one outside it fails, and
  // with -q the list is empty, so any line fails.
  const Case cases[] = {
      {{"-i", "/dev/null", "/dev/full"}, {"ERROR"}, true, false},
      {{"-v", "-i", "/dev/null", "/dev/full"}, {"ERROR", "WARN"}, true, false},
      {{"-vv", "-i", "/dev/null", "/dev/full"}, {"ERROR", "WARN", "INFO"}, true, false},
      {{"-vvv", "-i", "/dev/null", "/dev/full"}, {"ERROR", "WARN", "INFO", "DEBUG"}, true, true},
      {{"-v", "-v", "-v", "-v", "-i", "/dev/null", "/dev/full"},
       {"ERROR", "WARN", "INFO", "DEBUG", "TRACE"},
       true,
       true},
      {{"-q", "-i", "/dev/null", "/dev/full"}, {}, false, false},
      {{"-vvvvvv", "-q", "-i", "/dev/null", "/dev/full"}, {}, false, false},
  };
  for (const Case& c : cases) {
    TemporaryDirectory directory;
    const ProgramResult result = run_in(directory, c.args);
    const std::string line = c.args.front() + " ... " + c.args.back();
    // The failed write decides the exit status at every verbosity, also with -q, where nothing is
    // logged about it.
    EXPECT_EQ(result.exit_status, 1) << line;
    bool error_seen = false;
    bool debug_seen = false;
    for (const std::string& text : lines_of(result.err)) {
      const auto parsed = parse_line(text);
      ASSERT_TRUE(parsed.has_value()) << line << ": " << text;
      EXPECT_NE(std::find(c.allowed_levels.begin(), c.allowed_levels.end(), parsed->level),
                c.allowed_levels.end())
          << line << ": " << text;
      error_seen |= parsed->level == "ERROR" &&
                    parsed->message == "Error writing feed No space left on device";
      debug_seen |= parsed->level == "DEBUG" && parsed->message == "Opening /dev/full for feed output";
    }
    // Both flags are compared, not just required, so a DEBUG line that appears at -vv fails as
    // surely as one that is missing at -vvv.
    EXPECT_EQ(error_seen, c.error_line) << line << "\n" << result.err;
    EXPECT_EQ(debug_seen, c.debug_lines) << line << "\n" << result.err;
  }
}

// Colour needs a terminal on standard error, a TERM other than "dumb" and no
// NO_COLOR at all.
TEST(LogColour, OnlyOnATerminalThatAllowsIt) {
  struct Case {
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    bool terminal;
    bool colour;
  };
  // Each row lists TERM first and NO_COLOR second, because the label below reads them by position.
  // An empty NO_COLOR turns colour off just like "1"; it has to be absent for colour.
  const Case cases[] = {
      {{{"TERM", "xterm-256color"}, {"NO_COLOR", std::nullopt}}, true, true},
      {{{"TERM", "dumb"}, {"NO_COLOR", std::nullopt}}, true, false},
      {{{"TERM", std::nullopt}, {"NO_COLOR", std::nullopt}}, true, false},
      {{{"TERM", "xterm-256color"}, {"NO_COLOR", "1"}}, true, false},
      {{{"TERM", "xterm-256color"}, {"NO_COLOR", ""}}, true, false},
      {{{"TERM", "xterm-256color"}, {"NO_COLOR", std::nullopt}}, false, false},
  };
  for (const Case& c : cases) {
    TemporaryDirectory directory;
    ProgramRun run;
    run.args = {"-vvv", "-i", "/dev/null", "/dev/full"};
    run.working_directory = directory.path();
    run.environment = c.environment;
    // TZ is appended last so that the positions of the other two stay put. It fixes the offset at
    // "+00:00", which the plain-text check below searches for.
    run.environment.emplace_back("TZ", "UTC0");
    run.stderr_on_terminal = c.terminal;
    const ProgramResult result = run_program(run);
    const std::string label = std::string(c.terminal ? "terminal" : "pipe") + " TERM=" +
                              c.environment[0].second.value_or("(unset)") +
                              " NO_COLOR=" + c.environment[1].second.value_or("(unset)");
    if (!c.colour) {
      EXPECT_EQ(result.err.find(kEsc), std::string::npos) << label;
      // Finding a real line as well keeps an empty log from passing as a log without colour.
      EXPECT_NE(result.err.find("+00:00 - DEBUG - Opening /dev/full for feed output\n"), std::string::npos)
          << label;
      continue;
    }
    // Each record: reset, the level's colour, the line with its line feed, reset.
    const std::vector<ColouredRecord> records = coloured_records(result.err);
    // coloured_records gives an empty list for text of another form, so this assertion also checks
    // the layout of the entire output.
    ASSERT_FALSE(records.empty()) << label << ": " << result.err;
    bool debug_seen = false;
    bool error_seen = false;
    for (const ColouredRecord& record : records) {
      const auto parsed = parse_line(record.line);
      ASSERT_TRUE(parsed.has_value()) << label << ": " << record.line;
      EXPECT_EQ(record.colour, level_colour(parsed->level)) << label << ": " << record.line;
      debug_seen |= parsed->level == "DEBUG" && parsed->message == "Opening /dev/full for feed output";
      error_seen |= parsed->level == "ERROR" &&
                    parsed->message == "Error writing feed No space left on device";
    }
    EXPECT_TRUE(debug_seen && error_seen) << label << ": " << result.err;
  }
}

// "DEVICE:INODE" of the file behind `fd`, or else of the file at `path`, as
// JOURNAL_STREAM gives it.
std::string device_and_inode(int fd, const char* path = nullptr) {
  struct stat status {};
  // EXPECT is used because a failing ASSERT returns without a value, which a function that returns
  // a string cannot do. The structure starts zeroed, so its fields are defined even if the call
  // fails.
  EXPECT_EQ(path != nullptr ? stat(path, &status) : fstat(fd, &status), 0);
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

// These are syslog severities in the prefix form that systemd reads: 3 error, 4 warning, 6
// informational, 7 debug. Syslog has nothing below debug, so DEBUG and TRACE share <7>.
std::string journal_priority(const std::string& level) {
  if (level == "ERROR") return "<3>";
  if (level == "WARN") return "<4>";
  if (level == "INFO") return "<6>";
  return "<7>";
}

// In the journal every line of a record starts with its level's priority,
// also each continuation line of a record of several lines, an empty one too.
TEST(LogJournal, EveryLineOfARecordCarriesItsLevel) {
  const std::pair<LogLevel, std::string> levels[] = {
      {LogLevel::kError, "ERROR"}, {LogLevel::kWarn, "WARN"},   {LogLevel::kInfo, "INFO"},
      {LogLevel::kDebug, "DEBUG"}, {LogLevel::kTrace, "TRACE"},
  };
  for (const auto& [level, name] : levels) {
    ::testing::internal::CaptureStderr();
    {
      // The capture must already be running here, since it points standard error at a temporary
      // file and the variable has to name that file. init_logging must run inside this scope,
      // while the variable is set; the record below is written after the scope has ended and still
      // carries its priority.
      testing::ScopedEnvironment journal("JOURNAL_STREAM", device_and_inode(STDERR_FILENO));
      init_logging(4, false);
    }
    log_record(level, "veldcast", "first\nsecond\n\nlast");
    const std::string err = ::testing::internal::GetCapturedStderr();
    init_logging(0, true);

    const std::string priority = journal_priority(name);
    const std::vector<std::string> lines = lines_of(err);
    ASSERT_EQ(lines.size(), 4u) << err;
    ASSERT_TRUE(lines[0].starts_with(priority)) << lines[0];
    // Only the first line has a timestamp and a level, and it parses once the priority is cut off.
    // The following lines are the priority and their text, so the empty third line is the priority
    // alone.
    const auto parsed = parse_line(lines[0].substr(priority.size()));
    ASSERT_TRUE(parsed.has_value()) << lines[0];
    EXPECT_EQ(parsed->level, name);
    EXPECT_EQ(parsed->message, "first");
    EXPECT_EQ(lines[1], priority + "second");
    EXPECT_EQ(lines[2], priority);
    EXPECT_EQ(lines[3], priority + "last");
  }
}

// The priorities appear only where standard error is the stream that
// JOURNAL_STREAM names, as in a systemd service; in a pipe, with the variable
// unset or naming another file, the lines are as ever.
TEST(LogJournal, PrioritiesOnlyWhenStandardErrorIsTheJournalsStream) {
  // Two lines in one title, so that one INFO record spans two lines.
  testing::ArchiveServer archive({testing::published_episode(1098, R"(Two\nLines)", "2021-11-06")});
  const std::optional<std::string> unset;
  struct Case {
    const char* name;
    bool names_stderr;
    std::optional<std::string> value;  // JOURNAL_STREAM otherwise
    bool prefixed;
  };
  const Case cases[] = {
      {"standard error", true, unset, true},
      {"unset", false, unset, false},
      {"another file", false, device_and_inode(-1, "/dev/null"), false},
      {"not numbers", false, "journal", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory directory;
    ProgramRun run;
    run.args = {"-vvv", "-i", "/dev/null", "/dev/full"};
    run.working_directory = directory.path();
    run.environment = {{"http_proxy", archive.proxy()}, {"no_proxy", unset}, {"JOURNAL_STREAM", c.value}};
    run.stderr_is_journal_stream = c.names_stderr;
    const ProgramResult result = run_program(run);
    EXPECT_EQ(result.exit_status, 1) << result.err;

    std::set<std::string> levels;
    std::string record_priority;
    bool continuation_seen = false;
    for (const std::string& line : lines_of(result.err)) {
      if (!c.prefixed) {
        EXPECT_FALSE(line.starts_with("<")) << line;
        continuation_seen |= line == "Lines (hour 1)";
        if (const auto parsed = parse_line(line)) levels.insert(parsed->level);
        continue;
      }
      const auto parsed = line.size() >= 3 ? parse_line(line.substr(3)) : std::nullopt;
      if (parsed) {
        record_priority = journal_priority(parsed->level);
        levels.insert(parsed->level);
      } else {
        continuation_seen |= line.substr(3) == "Lines (hour 1)";
      }
      EXPECT_TRUE(line.starts_with(record_priority)) << line;
    }
    EXPECT_EQ(levels, (std::set<std::string>{"ERROR", "WARN", "INFO", "DEBUG"})) << result.err;
    EXPECT_TRUE(continuation_seen) << result.err;
  }
}

// A status line stands below the records: each record clears it first and
// draws it again after itself, in the one write of the record. Once cleared,
// records are written as ever.
TEST(LogStatusLine, IsClearedBeforeEachRecordAndDrawnAgainAfterIt) {
  const std::string erase = "\r\x1b[K";
  init_logging(1, false);
  ::testing::internal::CaptureStderr();
  log_record(LogLevel::kWarn, "veldcast", "before");
  clear_status_line();  // none shown: writes nothing
  show_status_line("status one");
  show_status_line("status two");
  log_record(LogLevel::kWarn, "veldcast", "during");
  log_record(LogLevel::kInfo, "veldcast", "below the threshold");
  clear_status_line();
  clear_status_line();
  log_record(LogLevel::kError, "veldcast", "after");
  const std::string err = ::testing::internal::GetCapturedStderr();
  init_logging(0, true);

  // The records with their time stamps cut out.
  std::string shape;
  for (std::size_t at = 0; at < err.size();) {
    if (const auto parsed = parse_line(err.substr(at, err.find('\n', at) - at))) {
      shape += "[" + parsed->level + " " + parsed->message + "]";
      at = err.find('\n', at) + 1;
    } else {
      shape += err[at++];
    }
  }
  EXPECT_EQ(shape, "[WARN before]" + erase + "status one" + erase + "status two" + erase + "[WARN during]" +
                       "status two" + erase + "[ERROR after]")
      << err;
}

}  // namespace
}  // namespace veldcast
