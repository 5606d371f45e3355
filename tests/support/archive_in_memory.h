#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "tarnwell/archive.h"
#include "tarnwell/tarnwell_data.h"

namespace veldcast::testing {

// An archive held in memory, for the tests of the walk and the sync. It
// answers a number it has no record for as the real one does, with a page that
// is not a record, and writes down every question in order: "record N" and
// "size ADDRESS". At the question `stop_at` a stop is requested, as a signal
// would: it cuts that request short (a record request fails, a probe learns
// nothing) unless the answer was already in (`stop_cuts_short` false).
class ArchiveInMemory final : public tarnwell::Archive {
 public:
  std::expected<tarnwell::TarnwellData, Error> record(std::uint32_t episode) override;
  std::uint64_t media_size(std::string_view address) override;

  // A maker that hands the sync this archive, which the test keeps and
  // looks at afterwards; it must outlive the sync.
  tarnwell::ArchiveMaker lend();

  // The records asked for, in order: "record N" of asked, as N.
  std::vector<std::uint32_t> records_asked() const;

  std::map<std::uint32_t, std::expected<tarnwell::TarnwellData, Error>> records;
  std::map<std::string, std::uint64_t, std::less<>> sizes;  // absent: unknown
  std::vector<std::string> asked;
  std::string stop_at;
  bool stop_cuts_short = true;

 private:
  // Whether the question just asked is cut short by a stop.
  bool stop_now();
};

}  // namespace veldcast::testing
