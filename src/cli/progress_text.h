#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace veldcast::cli {

// Time taken, in whole seconds, as a person reads it: "0s", "59s", "2m 14s",
// "1h 02m 14s"; minutes and seconds after a larger unit keep two digits.
std::string duration_text(std::chrono::seconds taken);

// The progress line of a walk over the archive, in plain ASCII:
// "Asking for episode 1234, 136 new episodes so far, 2m 14s". Cut to at most
// `max_columns` characters (a terminal narrower than the line would wrap it,
// and a wrapped line cannot be cleared as one).
std::string progress_text(std::uint32_t episode, std::uint32_t added, std::chrono::seconds taken,
                          std::size_t max_columns);

}  // namespace veldcast::cli
