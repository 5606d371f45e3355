#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "cli/cli_parser.h"

namespace veldcast::check {

// The feed that veldcast.service writes.
inline constexpr std::string_view kServiceFeed = "/var/lib/veldcast/tarnwell.xml";

inline constexpr std::string_view kCheckProgramName = "check_veldcast";

// What a command line of check_veldcast asks for.
struct CheckOptions {
  // The newest item may be this many days old before the check warns, and
  // this many before it is critical; never warning_days > critical_days.
  std::uint64_t warning_days = 8;
  std::uint64_t critical_days = 15;
  std::string feed_path{kServiceFeed};  // file:// taken off
};

// The largest number of days that -w and -c take (about 2700 years), so that
// an age in seconds always fits.
inline constexpr std::uint64_t kMaxDays = 1'000'000;

// check_veldcast's options, the one table behind parsing and its help screen.
const cli::CommandDefinition& check_command_definition();

// Parses `argv` (argv[0] included): the options, or what ends the process
// before the check. That is the help screen or the version line on standard
// output with status 0, or for any command line that does not fit, one
// UNKNOWN plugin line on standard output with status 3.
std::expected<CheckOptions, cli::ParseExit> parse_check_command_line(std::span<const std::string> argv);

}  // namespace veldcast::check
