/*
 * Fills a channel with metadata that is the same for each run, taking only its link from the site
 * and its items from the caller, who may copy or move them in.
 */
#include "tarnwell/channel_metadata.h"

#include "settings.h"

namespace veldcast::tarnwell {

namespace {
constexpr char kShowTitle[] = "Ulvane Tarnwell";
}

Channel make_channel(const ArchiveSite& site, std::vector<Item> items) {
  Channel channel;
  channel.title = kShowTitle;
  channel.link = site.channel_link();
  channel.image_url = CHANNEL_IMAGE_URL;
  channel.description = CHANNEL_DESCRIPTION;
  channel.language = "en-us";
  channel.category = "Music";
  channel.author = kShowTitle;
  channel.owner_email = OWNER_EMAIL;
  channel.items = std::move(items);
  channel.explicit_ = false;
  return channel;
}

}  // namespace veldcast::tarnwell
