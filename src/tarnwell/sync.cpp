// Placeholder until the archive walk lands: the fixed metadata and no items.
#include "tarnwell/sync.h"

#include "tarnwell/channel_metadata.h"

namespace veldcast::tarnwell {

std::expected<Channel, Error> sync_channel(FileHandle earlier_feed) {
  earlier_feed.reset();
  return make_channel({});
}

}  // namespace veldcast::tarnwell
