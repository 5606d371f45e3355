#pragma once

#include <cstdint>
#include <string>

namespace veldcast::tarnwell {

// One episode as the broadcaster's archive describes it. The field order is the
// order of the array form of the record and decides which absent field is
// reported first.
struct TarnwellData {
  std::uint16_t id = 0;      // the archive's own number; nothing reads it
  std::string title;
  std::int64_t date = 0;     // Unix time of 00:00:00 UTC on the air date
  std::string link;          // path of the episode's page below the archive's base address
  std::string abs_file;      // MP3 of the first hour
  std::string abs_file_next; // MP3 of the second hour
  std::string abs_img;
  std::string description;
};

}  // namespace veldcast::tarnwell
