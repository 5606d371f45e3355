#pragma once

#include <string>
#include <vector>

namespace veldcast::testing {

// The log lines of `captured` standard error as "LEVEL - message", without the
// time stamp in front.
std::vector<std::string> log_lines(const std::string& captured);

}  // namespace veldcast::testing
