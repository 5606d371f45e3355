/*
 * Cuts captured text into lines and searches them by level and message; logged and messages_at
 * both rely on the "LEVEL - message" form that log_lines leaves.
 */
#include "support/log_capture.h"

namespace veldcast::testing {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // After a final line feed start equals the size, so "a\n" gives one line, not an extra empty
    // one.
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> log_lines(const std::string& captured) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = captured.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = captured.substr(start, end - start);
    // Only the first separator is cut at, so "12:00 - ERROR - a - b" becomes "ERROR - a - b". A
    // line without one is kept whole.
    const std::size_t after_stamp = line.find(" - ");
    lines.push_back(after_stamp == std::string::npos ? line : line.substr(after_stamp + 3));
  }
  return lines;
}

std::vector<std::string> messages_at(const std::vector<std::string>& log, std::string_view level) {
  const std::string prefix = std::string(level) + " - ";
  std::vector<std::string> messages;
  for (const std::string& line : log) {
    if (line.starts_with(prefix)) messages.push_back(line.substr(prefix.size()));
  }
  return messages;
}

bool logged(const std::string& captured, std::string_view level, std::string_view message) {
  const std::string wanted = std::string(level) + " - " + std::string(message);
  for (const std::string& line : log_lines(captured)) {
    if (line == wanted) return true;
  }
  return false;
}

}  // namespace veldcast::testing
