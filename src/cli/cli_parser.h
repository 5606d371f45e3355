#pragma once

#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_definition.h"

namespace veldcast::cli {

// What a command line that fits the declared options says, asked by option name.
class ParsedArguments {
 public:
  // How often the option was given (0 when absent).
  unsigned count(std::string_view name) const;
  bool present(std::string_view name) const { return count(name) > 0; }
  // The value of an option or positional; empty when it was not given.
  std::optional<std::string> value(std::string_view name) const;

  void record(std::string_view name, std::optional<std::string> value);

 private:
  std::map<std::string, unsigned, std::less<>> counts_;
  std::map<std::string, std::string, std::less<>> values_;
};

// Why the parser ends the process instead of returning arguments: the help
// screen (standard output, status 0) or an error report (standard error, status 1).
struct ParseExit {
  std::string text;
  bool to_stdout = false;
  int status = 1;
};

// Parses `args` (without the program path) by `command`. A help flag anywhere among
// the options wins over every error. `invoked_name` is the first word of the
// usage line in the help screen and in error reports.
std::expected<ParsedArguments, ParseExit> parse_arguments(const CommandDefinition& command,
                                                          std::string_view invoked_name,
                                                          std::span<const std::string> args);

}  // namespace veldcast::cli
