#pragma once

#include <cstdint>
#include <string>

#include "rss/channel.h"

namespace veldcast::bench {

// One hour of an episode as a long walk makes it, with texts of a real record's
// size and markup to escape; `number` gives it its own addresses and date.
inline Item episode_item(std::uint32_t number, int hour) {
  const std::string episode = std::to_string(number);
  const std::string mp3 = "https://media.tarnwell.example/shows/" + episode + "/hour" +
                          std::to_string(hour) + ".mp3";
  Item item;
  item.guid = mp3;
  item.title = "Songs of the Coast & Hills, episode " + episode + " (hour " + std::to_string(hour) + ")";
  item.pub_date = 1638608400 + 604800LL * number;
  item.link = "http://archive.tarnwell.example/archives/show/" + episode + "/";
  item.image_url = "https://images.tarnwell.example/episodes/" + episode + ".jpg";
  item.enclosure = {mp3, 58152311u + number};
  item.description =
      "Field recordings <live> from 1950, a conversation with the fiddler of the harbour "
      "band, and two hours of blues, gospel and work songs collected along the coast.";
  return item;
}

}  // namespace veldcast::bench
