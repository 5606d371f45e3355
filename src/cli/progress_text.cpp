/*
 * Builds the progress line from plain numbers; duration_text supplies its last part, so a cut to
 * the width loses the time first.
 */
#include "cli/progress_text.h"

#include <cstdio>

namespace veldcast::cli {

std::string duration_text(std::chrono::seconds taken) {
  const long long total = taken.count() < 0 ? 0 : static_cast<long long>(taken.count());
  const long long hours = total / 3600;
  // 3734 s is 62 whole minutes: 62 % 60 leaves 2 beside the 1 hour, and 14 s remain, "1h 02m 14s".
  const long long minutes = total / 60 % 60;
  const long long seconds = total % 60;
  char text[48];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%lldh %02lldm %02llds", hours, minutes, seconds);
  } else if (minutes > 0) {
    std::snprintf(text, sizeof text, "%lldm %02llds", minutes, seconds);
  } else {
    std::snprintf(text, sizeof text, "%llds", seconds);
  }
  return text;
}

std::string progress_text(std::uint32_t episode, std::uint32_t added, std::chrono::seconds taken,
                          std::size_t max_columns) {
  std::string text = "Asking for episode " + std::to_string(episode) + ", " + std::to_string(added) +
                     (added == 1 ? " new episode" : " new episodes") + " so far, " + duration_text(taken);
  // Bytes equal columns here, since the text is ASCII alone.
  if (text.size() > max_columns) text.resize(max_columns);
  return text;
}

}  // namespace veldcast::cli
