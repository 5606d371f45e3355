/*
 * Turns the arguments into checked options, or into the text and status that end the process
 * early. The option table drives the general parser; its result is then read in a fixed order:
 * version, the two ages, their relation, the feed. The first failure returns at once, and failures
 * are reworded as a single UNKNOWN plugin line, because a monitoring system reads standard output
 * and the exit status.
 */
#include "check/check_command_line.h"

#include <array>
#include <optional>
#include <utility>

#include "base/program.h"
#include "base/unsigned_decimal.h"
#include "check/plugin_output.h"
#include "cli/cli.h"

namespace veldcast::check {
namespace {

// name, short form, long form, takes a value, may repeat, help text, value name.
constexpr std::array kOptions{
    cli::OptionDefinition{"version", 'V', "version", false, false, "Prints version information", ""},
    cli::OptionDefinition{"warning", 'w', "warning", true, false,
                          "WARNING when the newest item is more than this many days old [default: 8]", "days"},
    cli::OptionDefinition{"critical", 'c', "critical", true, false,
                          "CRITICAL when the newest item is more than this many days old [default: 15]", "days"},
    cli::OptionDefinition{"feed", '\0', "", true, false,
                          "The feed to check, a path or file://PATH [default: /var/lib/veldcast/tarnwell.xml]",
                          "feed"},
};

constexpr cli::CommandDefinition kCommand{kCheckProgramName, kProgramVersion,
                                          "check that veldcast's podcast feed still grows (a monitoring plugin)",
                                          kOptions};

cli::ParseExit unknown(std::string text) {
  return {plugin_line({.status = CheckStatus::kUnknown, .text = std::move(text), .perfdata = {}}), true,
          static_cast<int>(CheckStatus::kUnknown)};
}

// The parser's report begins "error: DESCRIPTION" and goes on for several lines.
cli::ParseExit unknown_from_report(const std::string& report) {
  // Only the first line is kept, since a plugin answers in one line; without a line feed, find
  // gives npos and the whole report is taken.
  std::string description = report.substr(0, report.find('\n'));
  constexpr std::string_view kPrefix = "error: ";
  if (description.starts_with(kPrefix)) description.erase(0, kPrefix.size());
  return unknown(description + " (see " + std::string(kCheckProgramName) + " --help)");
}

// An option not given yields `absent`; a given one must parse and be at most kMaxDays, or the
// error names `flag` and quotes the text.
std::expected<std::uint64_t, cli::ParseExit> days_of(const cli::ParsedArguments& parsed, std::string_view name,
                                                     std::string_view flag, std::uint64_t absent) {
  const std::optional<std::string> text = parsed.value(name);
  if (!text) return absent;
  auto days = parse_unsigned_decimal(*text, kMaxDays);
  if (!days) {
    return std::unexpected(unknown(std::string(flag) + " takes a whole number of days from 0 to " +
                                   std::to_string(kMaxDays) + ", not '" + *text + "'"));
  }
  return *days;
}

}  // namespace

const cli::CommandDefinition& check_command_definition() { return kCommand; }

std::expected<CheckOptions, cli::ParseExit> parse_check_command_line(std::span<const std::string> argv) {
  // An empty argv has no program name to read or skip, so the fixed name stands in and the
  // arguments stay empty.
  const std::string_view name = argv.empty() ? kCheckProgramName : cli::invoked_name(argv.front());
  const std::span<const std::string> args = argv.empty() ? argv : argv.subspan(1);
  auto parsed = cli::parse_arguments(kCommand, name, args);
  if (!parsed) {
    // Status 0 is the help screen, which passes through unchanged; any other status becomes
    // UNKNOWN.
    if (parsed.error().status == 0) return std::unexpected(std::move(parsed.error()));
    return std::unexpected(unknown_from_report(parsed.error().text));
  }
  // Looked at before the ages, so -V prints the version even beside an unusable -w value.
  if (parsed->present("version")) {
    return std::unexpected(
        cli::ParseExit{std::string(kCheckProgramName) + " " + std::string(kProgramVersion) + "\n", true, 0});
  }

  CheckOptions options;
  auto warning = days_of(*parsed, "warning", "-w", options.warning_days);
  if (!warning) return std::unexpected(std::move(warning.error()));
  auto critical = days_of(*parsed, "critical", "-c", options.critical_days);
  if (!critical) return std::unexpected(std::move(critical.error()));
  // Compared after the defaults are filled in, so -w 20 alone is refused: 20 is above the default
  // critical age of 15. Equal ages are accepted.
  if (*warning > *critical) {
    return std::unexpected(unknown("the warning age (-w " + std::to_string(*warning) +
                                   ") is above the critical age (-c " + std::to_string(*critical) + ")"));
  }
  options.warning_days = *warning;
  options.critical_days = *critical;
  if (auto feed = parsed->value("feed")) options.feed_path = cli::strip_file_url(std::move(*feed));
  return options;
}

}  // namespace veldcast::check
