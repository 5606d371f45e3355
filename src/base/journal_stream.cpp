/*
 * Ties standard error to the stream that JOURNAL_STREAM describes by comparing two numbers parsed
 * from the variable with what fstat reports for the descriptor. A missing variable, a failed fstat
 * or a malformed value all give false.
 */
#include "base/journal_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace veldcast {
namespace {

// A number of decimal digits only: no sign, no space, nothing after it.
std::optional<std::uintmax_t> decimal(std::string_view text) {
  std::uintmax_t number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  // from_chars stops at the first non-digit without an error, so "12a" fails only the end test,
  // while an empty half fails the error test.
  if (error != std::errc() || stop != end) return std::nullopt;
  return number;
}

}  // namespace

bool journal_stream_names(std::string_view value, dev_t device, ino_t inode) {
  const std::size_t colon = value.find(':');
  if (colon == std::string_view::npos) return false;
  const std::optional<std::uintmax_t> named_device = decimal(value.substr(0, colon));
  // A second colon lands in this half: "8:1:2" leaves "1:2", which decimal() refuses.
  const std::optional<std::uintmax_t> named_inode = decimal(value.substr(colon + 1));
  return named_device && named_inode && *named_device == device && *named_inode == inode;
}

bool stderr_is_journal_stream() {
  const char* value = std::getenv("JOURNAL_STREAM");
  if (value == nullptr) return false;
  struct stat status {};
  if (fstat(STDERR_FILENO, &status) != 0) return false;
  return journal_stream_names(value, status.st_dev, status.st_ino);
}

}  // namespace veldcast
