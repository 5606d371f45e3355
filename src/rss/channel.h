#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veldcast {

// The in-memory feed: plain values, no behaviour. Every text is UTF-8 and may be
// empty; nothing is optional.

struct Enclosure {
  std::string url;          // the MP3 file
  std::uint64_t length = 0;  // its size in bytes; 0 when unknown
};

struct Item {
  std::string guid;  // equals enclosure.url for every item the program builds
  std::string title;
  std::int64_t pub_date = 0;  // Unix seconds, UTC
  std::string link;
  std::string image_url;
  Enclosure enclosure;
  std::string description;
};

struct Channel {
  std::string title;
  std::string link;
  std::string image_url;
  std::string description;
  std::string language;
  std::string category;
  std::string author;
  std::string owner_email;
  std::vector<Item> items;
  bool explicit_ = false;  // "explicit" is a C++ keyword
};

}  // namespace veldcast
