#include "base/logging.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "base/journal_stream.h"
#include "base/log_timestamp.h"
#include "base/wall_clock.h"

namespace veldcast {

namespace logging_internal {
std::atomic<int> threshold{static_cast<int>(LogLevel::kOff)};
}

namespace {

constexpr std::string_view kModuleFilter = "veldcast";
constexpr std::string_view kReset = "\x1b[0m";

constexpr std::string_view kEraseLine = "\r\x1b[K";

std::atomic<bool> stderr_is_terminal{false};

// Held while a record or a status line is written and while the status line
// shown is read or changed. The stdio lock of standard error is taken inside
// it, so that other writers of standard error keep apart too; the stdio lock
// alone would do, but thread checkers cannot see it.
std::mutex& stderr_mutex() {
  static std::mutex mutex;
  return mutex;
}

// The status line shown now, empty for none; only with stderr_mutex() held.
std::string& shown_status_line() {
  static std::string text;
  return text;
}

// Writes `bytes` in one piece under the stdio lock of standard error; a failed
// write loses them and nothing else. Call with stderr_mutex() held.
void write_locked(std::string_view bytes) {
  flockfile(stderr);
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
  funlockfile(stderr);
}
std::atomic<bool> stderr_is_journal{false};

struct LevelStyle {
  std::string_view name;
  std::string_view colour;
  // The journal reads a line's priority from this prefix (sd-daemon(3)).
  std::string_view journal_priority;
};

constexpr std::array<LevelStyle, 6> kLevelStyles{{
    {"OFF", "", ""},
    {"ERROR", "\x1b[31m", "<3>"},
    {"WARN", "\x1b[35m", "<4>"},
    {"INFO", "\x1b[33m", "<6>"},
    {"DEBUG", "\x1b[36m", "<7>"},
    {"TRACE", "\x1b[34m", "<7>"},
}};

bool target_passes_filter(std::string_view target) {
  if (!target.starts_with(kModuleFilter)) return false;
  std::string_view rest = target.substr(kModuleFilter.size());
  return rest.empty() || rest.starts_with("::");
}

bool environment_allows_colour() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || std::strcmp(term, "dumb") == 0) return false;
  return std::getenv("NO_COLOR") == nullptr;
}

// Each thread decides once, on its first written record.
bool colour_for_this_thread() {
  thread_local const bool colour =
      stderr_is_terminal.load(std::memory_order_relaxed) && environment_allows_colour();
  return colour;
}

// Control characters other than line feed and tab: C0, DEL, and C1 as UTF-8
// (C2 80 to C2 9F), which a terminal may act on as well. Returns the code point
// of the character at `at` and its length in bytes, or a length of 0.
struct ControlCharacter {
  unsigned code;
  std::size_t length;
};

ControlCharacter control_character_at(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7f) return {byte, 1};
  if (byte == 0xc2 && at + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[at + 1]);
    if (next >= 0x80 && next <= 0x9f) return {next, 2};
  }
  return {0, 0};
}

// Appends `message` with every control character written as a visible escape
// such as \u{1b}, so that text from outside (archive records, feed files) can
// neither start a line of its own nor drive the terminal. Line feeds stay: the
// program's own messages may span lines; `line_start` is written after each.
// Every other byte is kept.
void append_message(std::string& line, std::string_view message, std::string_view line_start) {
  std::size_t copied = 0;
  for (std::size_t at = 0; at < message.size();) {
    if (message[at] == '\n' && !line_start.empty()) {
      ++at;
      line.append(message, copied, at - copied);
      line += line_start;
      copied = at;
      continue;
    }
    const ControlCharacter control = control_character_at(message, at);
    if (control.length == 0) {
      ++at;
      continue;
    }
    line.append(message, copied, at - copied);
    char escape[16];
    std::snprintf(escape, sizeof escape, "\\u{%x}", control.code);
    line += escape;
    at += control.length;
    copied = at;
  }
  line.append(message, copied, std::string_view::npos);
}

}  // namespace

void init_logging(unsigned verbosity, bool quiet) {
  stderr_is_terminal.store(isatty(STDERR_FILENO) == 1, std::memory_order_relaxed);
  stderr_is_journal.store(stderr_is_journal_stream(), std::memory_order_relaxed);
  LogLevel level = LogLevel::kOff;
  if (!quiet) {
    unsigned capped = verbosity > 4 ? 4 : verbosity;
    level = static_cast<LogLevel>(static_cast<int>(LogLevel::kError) + static_cast<int>(capped));
  }
  logging_internal::threshold.store(static_cast<int>(level), std::memory_order_relaxed);
}

void log_record(LogLevel level, std::string_view target, std::string_view message) {
  if (!log_enabled(level) || level == LogLevel::kOff || !target_passes_filter(target)) return;
  const LevelStyle& style = kLevelStyles[static_cast<std::size_t>(level)];
  const bool colour = colour_for_this_thread();
  // In the journal every line of the record carries its level, continuation
  // lines too.
  const std::string_view line_start =
      stderr_is_journal.load(std::memory_order_relaxed) ? style.journal_priority : std::string_view();

  std::string line;
  line.reserve(message.size() + 64);
  line += line_start;
  if (colour) {
    line += kReset;
    line += style.colour;
  }
  line += log_timestamp(unix_seconds_now());
  line += " - ";
  line += style.name;
  line += " - ";
  append_message(line, message, line_start);
  line += '\n';
  if (colour) line += kReset;

  // One record in one piece, with the status line, if one is shown, cleared
  // before it and drawn again after it.
  const std::lock_guard held(stderr_mutex());
  const std::string& status = shown_status_line();
  if (status.empty()) {
    write_locked(line);
  } else {
    write_locked(std::string(kEraseLine) + line + status);
  }
}

void show_status_line(std::string_view text) {
  const std::lock_guard held(stderr_mutex());
  shown_status_line() = text;
  write_locked(std::string(kEraseLine) + std::string(text));
}

void clear_status_line() {
  const std::lock_guard held(stderr_mutex());
  std::string& shown = shown_status_line();
  if (!shown.empty()) write_locked(kEraseLine);
  shown.clear();
}

}  // namespace veldcast
