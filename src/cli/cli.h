#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/cli_parser.h"

namespace veldcast::cli {

// What the command line of one run asks for.
struct CommandLine {
  unsigned verbosity = 0;             // occurrences of -v
  bool quiet = false;                 // -q
  bool version = false;               // --version
  std::optional<std::string> input;   // -i/--input, as given
  std::optional<std::string> output;  // the positional, as given
};

// veldcast's options, the one table behind parsing, help screen and error reports.
const CommandDefinition& command_definition();

// Parses `argv` (argv[0] included): the command line, or the help screen or
// error report that ends the process. Every value is valid UTF-8.
std::expected<CommandLine, ParseExit> parse_command_line(std::span<const std::string> argv);

// The last component of the command path: the name the program was invoked by.
std::string_view invoked_name(std::string_view command_path);

// A value beginning with exactly "file://" loses that prefix once; any other
// value is returned unchanged.
std::string strip_file_url(std::string value);

}  // namespace veldcast::cli
