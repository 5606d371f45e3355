// Feeds arbitrary bytes to the earlier-feed scan as the content of a file, and
// the items it keeps to the resume-number lookup. Any crash, leak, sanitizer
// report or hang is a finding; errors returned or logged are expected. Each
// input is read in chunks of a size that follows from it (chunk_size.h).

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/logging.h"
#include "chunk_size.h"
#include "tarnwell/feed_scan.h"
#include "tarnwell/last_synced_episode.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  veldcast::init_logging(0, true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // fmemopen needs a writable buffer type but only reads it in mode "r".
  veldcast::FileHandle file(size == 0 ? std::fopen("/dev/null", "r")
                                      : fmemopen(const_cast<std::uint8_t*>(data), size, "r"));
  if (!file) return 0;
  const veldcast::xml::XmlReadOptions options{.chunk_size = fuzz_chunk_size(data, size)};
  auto scanned = veldcast::tarnwell::scan_existing_feed(std::move(file), options);
  static const veldcast::tarnwell::ArchiveSite site = veldcast::tarnwell::ArchiveSite::built_in();
  if (scanned) (void)veldcast::tarnwell::last_synced_episode(site, scanned->items);
  return 0;
}
