#pragma once

#include <atomic>
#include <string_view>

namespace veldcast {

// Severity of a log record, most severe first. The threshold is one of these or
// kOff; a record passes when its level is at most the threshold.
enum class LogLevel : int { kOff = 0, kError, kWarn, kInfo, kDebug, kTrace };

// Installs the process-wide logger on standard error: -v count 0 writes ERROR,
// each -v one level more up to TRACE; quiet writes nothing. Call once, first.
// When standard error is the journal's stream (see stderr_is_journal_stream),
// every line written starts with the level's syslog priority, "<3>" for ERROR
// to "<7>" for DEBUG and TRACE, so that the journal keeps the levels apart.
void init_logging(unsigned verbosity, bool quiet);

// Writes one record if its level passes the threshold and its target is
// "veldcast" or "veldcast::...": timestamp, level and message as one line.
// Control characters of the message other than line feed and tab (C0, DEL, and
// C1 in UTF-8) are written as escapes such as \u{1b}; other bytes unchanged.
void log_record(LogLevel level, std::string_view target, std::string_view message);

// A status line: one line of text that stands below the log records on
// standard error, such as a progress line on a terminal. While one is shown,
// each record written first clears it (carriage return, then ESC [K, erase to
// the end of the line) and draws it again after itself, all in the record's
// one write. Showing and clearing are one write each, under the same lock
// that records are written under, so a status line and a record never mix.
// None is shown unless asked for; callers decide whether standard error is a
// terminal that can take one.

// Shows `text` (one line, no line feed, written as given) in place of the
// status line shown so far, if any: erases the terminal's current line and
// writes the text.
void show_status_line(std::string_view text);

// Clears the status line shown, if any; none is shown from then on.
void clear_status_line();

namespace logging_internal {
extern std::atomic<int> threshold;
}

// One read of the threshold; callers test it before building a message.
inline bool log_enabled(LogLevel level) {
  return static_cast<int>(level) <= logging_internal::threshold.load(std::memory_order_relaxed);
}

}  // namespace veldcast

// The message expression is evaluated only when the level passes.
#define VELDCAST_LOG(level, target, message)                  \
  do {                                                        \
    if (::veldcast::log_enabled(level)) {                     \
      ::veldcast::log_record((level), (target), (message));   \
    }                                                         \
  } while (false)

#define LOG_ERROR(target, message) VELDCAST_LOG(::veldcast::LogLevel::kError, target, message)
#define LOG_WARN(target, message) VELDCAST_LOG(::veldcast::LogLevel::kWarn, target, message)
#define LOG_INFO(target, message) VELDCAST_LOG(::veldcast::LogLevel::kInfo, target, message)
#define LOG_DEBUG(target, message) VELDCAST_LOG(::veldcast::LogLevel::kDebug, target, message)
#define LOG_TRACE(target, message) VELDCAST_LOG(::veldcast::LogLevel::kTrace, target, message)
