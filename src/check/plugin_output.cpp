/*
 * Renders a check result as the one line a monitoring system reads: status, text and, after a bar,
 * the performance data if there are any.
 */
#include "check/plugin_output.h"

namespace veldcast::check {

std::string_view status_name(CheckStatus status) {
  switch (status) {
    case CheckStatus::kOk:
      return "OK";
    case CheckStatus::kWarning:
      return "WARNING";
    case CheckStatus::kCritical:
      return "CRITICAL";
    case CheckStatus::kUnknown:
      break;
  }
  return "UNKNOWN";
}

// Compares the enumerators' numbers, so their order is the ranking.
CheckStatus worse(CheckStatus a, CheckStatus b) { return static_cast<int>(a) >= static_cast<int>(b) ? a : b; }

std::string plugin_line(const PluginOutput& output) {
  std::string line = "VELDCAST ";
  line += status_name(output.status);
  line += " - ";
  for (const char c : output.text) {
    const auto byte = static_cast<unsigned char>(c);
    // A bar would start the performance data early, and a line feed would split the line.
    line += (byte < 0x20 || byte == 0x7f || c == '|') ? '?' : c;
  }
  if (!output.perfdata.empty()) {
    line += " | ";
    line += output.perfdata;
  }
  line += '\n';
  return line;
}

}  // namespace veldcast::check
