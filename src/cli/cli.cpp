/*
 * Holds the option table and turns a raw argument vector into a CommandLine. The generic parser
 * gets the table, the invoked name and the arguments after it; its result is then read back by
 * option name into plain fields. When parsing ends in a help screen or an error report, that is
 * handed to the caller instead.
 */
#include "cli/cli.h"

#include <array>

#include "base/program.h"

namespace veldcast::cli {
namespace {

// name, short form, long form, takes a value, may repeat, help text, value name.
// An entry with neither a short nor a long form is a positional argument.
constexpr std::array kOptions{
    OptionDefinition{"version", '\0', "version", false, false, "Display version information and quit", ""},
    OptionDefinition{"verbosity", 'v', "", false, true, "Increase log verbosity", ""},
    OptionDefinition{"quiet", 'q', "", false, false,
               "Silence all log output. Useful if sending output to stdout.", ""},
    OptionDefinition{"input", 'i', "input", true, false,
               "veldcast can parse a feed that has been generated to start from the last synced "
               "episode. This speeds subsequent runs of the app up considerably. Default is the "
               "output file.",
               "input"},
    OptionDefinition{"output", '\0', "", true, false,
               "Location to write feed to. For example: file://tarnwell.xml; tarnwell.xml Default "
               "is stdout",
               "output"},
};

constexpr CommandDefinition kCommand{kProgramName, kProgramVersion,
                                   "create podcast feed for Ulvane's Tarnwell", kOptions};

constexpr std::string_view kFileUrlPrefix = "file://";

}  // namespace

const CommandDefinition& command_definition() { return kCommand; }

std::string_view invoked_name(std::string_view command_path) {
  const std::size_t slash = command_path.rfind('/');
  // "/usr/bin/veldcast" gives "veldcast"; the result is a view into the argument and must not
  // outlive it.
  return slash == std::string_view::npos ? command_path : command_path.substr(slash + 1);
}

std::expected<CommandLine, ParseExit> parse_command_line(std::span<const std::string> argv) {
  // An empty argv has no front() and cannot be cut by subspan(1), so it falls back to the
  // program's own name and no arguments.
  const std::string_view name = argv.empty() ? kProgramName : invoked_name(argv.front());
  const std::span<const std::string> args = argv.empty() ? argv : argv.subspan(1);
  auto parsed = parse_arguments(kCommand, name, args);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  // These strings repeat the first field of the kOptions entries, so renaming an entry means
  // changing it here too.
  return CommandLine{
      .verbosity = parsed->count("verbosity"),
      .quiet = parsed->present("quiet"),
      .version = parsed->present("version"),
      .input = parsed->value("input"),
      .output = parsed->value("output"),
  };
}

std::string strip_file_url(std::string value) {
  if (value.starts_with(kFileUrlPrefix)) value.erase(0, kFileUrlPrefix.size());
  return value;
}

}  // namespace veldcast::cli
