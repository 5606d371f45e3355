/*
 * Answers archive questions from two maps and logs each one, so that a test can read back what was
 * asked and in what order. Both request methods append to `asked` before they call stop_now(),
 * which compares that last entry with `stop_at`. The handle made by lend() only forwards, so the
 * log and the maps stay in the object the test holds.
 */
#include "support/archive_in_memory.h"

#include <csignal>
#include <memory>

#include "base/stop_request.h"
#include "tarnwell/record_decoder.h"

namespace veldcast::testing {
namespace {

// The sync's own handle on an archive that the test keeps.
class LentArchive final : public tarnwell::Archive {
 public:
  explicit LentArchive(tarnwell::Archive& archive) : archive_(archive) {}
  std::expected<tarnwell::TarnwellData, Error> record(std::uint32_t episode) override {
    return archive_.record(episode);
  }
  std::uint64_t media_size(std::string_view address) override { return archive_.media_size(address); }

 private:
  tarnwell::Archive& archive_;
};

}  // namespace

std::expected<tarnwell::TarnwellData, Error> ArchiveInMemory::record(std::uint32_t episode) {
  asked.push_back("record " + std::to_string(episode));
  if (stop_now()) return std::unexpected(Error::http(HttpErrorKind::kRequest, "Transfer stopped by a signal"));
  const auto found = records.find(episode);
  if (found == records.end()) return tarnwell::decode_tarnwell_data("<html><body>Not Found</body></html>");
  return found->second;
}

std::uint64_t ArchiveInMemory::media_size(std::string_view address) {
  asked.push_back("size " + std::string(address));
  if (stop_now()) return 0;
  const auto found = sizes.find(address);
  return found == sizes.end() ? 0 : found->second;
}

tarnwell::ArchiveMaker ArchiveInMemory::lend() {
  return [this]() -> std::expected<std::unique_ptr<tarnwell::Archive>, Error> {
    // Each call makes a new handle on the same archive; destroying a handle leaves the log intact.
    return std::make_unique<LentArchive>(*this);
  };
}

std::vector<std::uint32_t> ArchiveInMemory::records_asked() const {
  std::vector<std::uint32_t> numbers;
  for (const std::string& question : asked) {
    // The prefix is seven characters long, so "record 1098" gives 1098, while "size ..." entries
    // are passed over.
    if (question.starts_with("record ")) numbers.push_back(static_cast<std::uint32_t>(std::stoul(question.substr(7))));
  }
  return numbers;
}

bool ArchiveInMemory::stop_now() {
  // back() needs a non-empty log, so the question must be pushed first.
  if (asked.back() != stop_at) return false;
  take_stop_request(SIGTERM);
  return stop_cuts_short;
}

}  // namespace veldcast::testing
