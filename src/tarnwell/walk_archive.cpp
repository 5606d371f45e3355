#include "tarnwell/walk_archive.h"

#include <array>
#include <optional>
#include <string>

#include "base/date_pattern.h"
#include "base/logging.h"
#include "base/stop_request.h"
#include "base/wall_clock.h"
#include "tarnwell/log_target.h"
#include "tarnwell/repeated_episode.h"

namespace veldcast::tarnwell {
namespace {

// Episode numbers the archive never published; the walk steps over them.
constexpr std::array<std::uint32_t, 2> SKIPPED_EPISODES{155, 1242};

constexpr std::int64_t kHourOneOffset = 9 * 3600;
constexpr std::int64_t kHourTwoOffset = 10 * 3600;
constexpr char kUnpublishedDetails[] = "Found an unpublished episode";
constexpr char kLogDateFormat[] = "%Y-%m-%d %H:%M:%S UTC";

bool is_skipped(std::uint32_t episode) {
  for (std::uint32_t skipped : SKIPPED_EPISODES) {
    if (episode == skipped) return true;
  }
  return false;
}

Item make_item(const TarnwellData& record, const std::string& link, const char* hour_suffix,
               std::int64_t hour_offset, const std::string& mp3_address, std::uint64_t size) {
  Item item;
  item.guid = mp3_address;
  item.title = record.title + hour_suffix;
  item.pub_date = record.date + hour_offset;
  item.link = link;
  item.image_url = record.abs_img;
  item.enclosure = Enclosure{mp3_address, size};
  item.description = record.description;
  return item;
}

// Whether items that link to `link` name `episode`, so that a later run
// resumes after it. A link that names no episode, or another one, would make
// the next run start over or skip.
bool links_to_episode(const ArchiveSite& site, const std::string& link, std::uint32_t episode) {
  const auto named = site.episode_of_link(link);
  return named && *named && **named == episode;
}

// The record of `episode`, found at `address`. A record dated after now, one
// that repeats the episode `items` end with, and one whose link does not name
// `episode` are errors too, in that order: an archive that answers unknown
// numbers with its latest record has simply caught up, while a link that names
// no episode would break the next run's resume point.
std::expected<TarnwellData, Error> fetch_new_record(Archive& archive, const ArchiveSite& site,
                                                    std::uint32_t episode, const std::string& address,
                                                    const std::vector<Item>& items) {
  auto record = archive.record(episode);
  if (!record) return record;
  if (record->date > unix_seconds_now()) {
    LOG_DEBUG(kLogTarget, "Found an unpublished/future episode at " + address + " for " +
                           format_date_pattern(record->date, kLogDateFormat));
    return std::unexpected(Error::future_episode(kUnpublishedDetails));
  }
  if (repeats_last_episode(*record, items)) return std::unexpected(Error::repeated_episode());
  if (const std::string link = site.item_link(record->link); !links_to_episode(site, link, episode)) {
    return std::unexpected(Error::episode_link(episode, link));
  }
  return record;
}

// The sizes of both hours of `record`, or none when a stop was requested
// before either probe or while one ran: an episode is added whole or not at
// all. A probe that a stop cut short has learned nothing and reports 0, so a
// size above 0 comes from a probe that finished.
std::optional<std::array<std::uint64_t, 2>> probe_both_hours(Archive& archive, const TarnwellData& record) {
  std::array<std::uint64_t, 2> sizes{};
  const std::array<const std::string*, 2> addresses{&record.abs_file, &record.abs_file_next};
  for (std::size_t hour = 0; hour < sizes.size(); ++hour) {
    if (stop_requested()) return std::nullopt;
    sizes[hour] = archive.media_size(*addresses[hour]);
    if (sizes[hour] == 0 && stop_requested()) return std::nullopt;
  }
  return sizes;
}

WalkEnd stopped_at(std::uint32_t episode) {
  LOG_DEBUG(kLogTarget, "Stopping the walk at episode " + std::to_string(episode));
  return WalkEnd::stopped_at(episode);
}

WalkEnd with_added(WalkEnd end, std::uint32_t added) {
  end.added = added;
  return end;
}

}  // namespace

WalkEnd walk_archive(Archive& archive, const ArchiveSite& site, std::uint32_t last_synced,
                     std::vector<Item>& items, WalkObserver* observer) {
  std::uint32_t episode = last_synced;
  std::uint32_t added = 0;
  while (episode < UINT32_MAX) {
    do {
      ++episode;
    } while (is_skipped(episode));
    if (stop_requested()) return with_added(stopped_at(episode), added);
    const std::string address = site.record_address(episode);
    LOG_DEBUG(kLogTarget, "Querying " + address);
    if (observer) observer->asking_for(episode, added);

    auto record = fetch_new_record(archive, site, episode, address, items);
    if (!record && stop_requested()) return with_added(stopped_at(episode), added);
    if (!record) {
      LOG_WARN(kLogTarget, "Got an error trying to get episode data (ep#" + std::to_string(episode) +
                            "): " + record.error().debug());
      return with_added(WalkEnd::after_error(episode, record.error()), added);
    }
    const auto sizes = probe_both_hours(archive, *record);
    if (!sizes) return with_added(stopped_at(episode), added);
    const std::string link = site.item_link(record->link);
    Item first = make_item(*record, link, " (hour 1)", kHourOneOffset, record->abs_file, (*sizes)[0]);
    Item second = make_item(*record, link, " (hour 2)", kHourTwoOffset, record->abs_file_next, (*sizes)[1]);
    for (Item* item : {&first, &second}) {
      LOG_INFO(kLogTarget, "New episode " + item->title);
      items.push_back(std::move(*item));
    }
    ++added;
    if (observer) observer->episode_added(items, added);
  }
  return with_added(WalkEnd{}, added);
}

}  // namespace veldcast::tarnwell
