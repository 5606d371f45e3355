#pragma once

#include <string>
#include <string_view>

#include "cli/command_definition.h"

namespace veldcast::cli {

// The help screen: name and version, about text, usage, then the FLAGS, OPTIONS
// and ARGS sections. Help texts start in one column per section and wrap between
// words at 120 columns.
std::string help_screen(const CommandDefinition& command, std::string_view invoked_name);

// "NAME [FLAGS] [OPTIONS] [positional]...", without indentation or line feed.
std::string usage_line(const CommandDefinition& command, std::string_view invoked_name);

// An option as error reports name it: "--input <input>", "-q", "--version", "<output>".
std::string option_display_name(const OptionDefinition& option);

}  // namespace veldcast::cli
