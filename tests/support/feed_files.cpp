/*
 * Helpers for tests of feed files on disk; the feed they start from comes from a real run of the
 * program.
 */
#include "support/feed_files.h"

#include <gtest/gtest.h>

#include "support/run_program.h"

namespace veldcast::testing {

bool is_feed(const std::string& text) { return text.starts_with("<rss") && text.ends_with("</rss>"); }

std::set<std::string> entries(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename());
  }
  return names;
}

std::string make_earlier_feed(const std::filesystem::path& path) {
  const ProgramResult result = run_veldcast({"-q", path.string()});
  // The check does not end the function, so the file is read even after a failed run.
  EXPECT_EQ(result.exit_status, 0);
  return read_file(path);
}

}  // namespace veldcast::testing
