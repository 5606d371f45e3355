#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veldcast::testing {

// The lines of `text`, without their line feeds; a last line without one counts too.
std::vector<std::string> lines_of(const std::string& text);

// The log lines of `captured` standard error as "LEVEL - message", without the
// time stamp in front.
std::vector<std::string> log_lines(const std::string& captured);

// The messages of the lines of `log` (as log_lines gives them) at `level` ("ERROR").
std::vector<std::string> messages_at(const std::vector<std::string>& log, std::string_view level);

// Whether `captured` standard error holds a log line of `level` ("DEBUG") with
// exactly `message`.
bool logged(const std::string& captured, std::string_view level, std::string_view message);

}  // namespace veldcast::testing
