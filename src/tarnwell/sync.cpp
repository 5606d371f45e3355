#include "tarnwell/sync.h"

#include <utility>
#include <vector>

#include "base/stop_request.h"
#include "tarnwell/channel_metadata.h"
#include "tarnwell/feed_scan.h"
#include "tarnwell/last_synced_episode.h"
#include "tarnwell/walk_archive.h"

namespace veldcast::tarnwell {

namespace {

// The items of the earlier feed that the run keeps (items_to_keep).
std::expected<std::vector<Item>, Error> read_earlier_items(FileHandle earlier_feed) {
  auto scanned = scan_existing_feed(std::move(earlier_feed));
  if (!scanned) return std::unexpected(std::move(scanned.error()));
  return items_to_keep(std::move(*scanned));
}

}  // namespace

std::expected<SyncedChannel, Error> sync_channel(const ArchiveSite& site, FileHandle earlier_feed,
                                                 const ArchiveMaker& make_archive, WalkObserver* observer) {
  std::vector<Item> items;
  if (earlier_feed) {
    auto earlier_items = read_earlier_items(std::move(earlier_feed));
    if (!earlier_items) return std::unexpected(std::move(earlier_items.error()));
    items = std::move(*earlier_items);
  }
  auto last_synced = last_synced_episode(site, items);
  if (!last_synced) return std::unexpected(std::move(last_synced.error()));

  auto archive = make_archive();
  if (!archive) return std::unexpected(std::move(archive.error()));
  // From here on the first stopping signal is a stop request rather than the
  // end of the process.
  accept_stop_requests();
  WalkEnd walk_end = walk_archive(**archive, site, *last_synced, items, observer);
  return SyncedChannel{make_channel(site, std::move(items)), std::move(walk_end)};
}

}  // namespace veldcast::tarnwell
