#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace veldcast::testing {

// Whether `text` is a whole feed document as the program writes it.
bool is_feed(const std::string& text);

// The names of the entries of `directory`.
std::set<std::string> entries(const std::filesystem::path& directory);

// Runs the program to write a feed to `path` and returns the feed, to serve as
// an earlier feed; a failed run fails the test.
std::string make_earlier_feed(const std::filesystem::path& path);

}  // namespace veldcast::testing
