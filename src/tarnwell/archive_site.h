#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace veldcast::tarnwell {

// Matched against an item's link, in UTF mode, anchored at both ends of the
// whole link; group 1 is the episode number.
inline constexpr std::string_view EPISODE_LINK_PATTERN = R"(^.*/archives/show/(\d+)/$)";

// The broadcaster's archive site, named by its base address (the http scheme
// and a host, no trailing slash): where the record of each episode lies and
// how the feed links to the site. The run walks the built-in site; every
// address and link it writes comes from here.
class ArchiveSite {
 public:
  // The site of the program's built-in ARCHIVE_BASE_URL.
  static ArchiveSite built_in();

  explicit ArchiveSite(std::string base_address) : base_address_(std::move(base_address)) {}

  const std::string& base_address() const { return base_address_; }

  // The channel's link: the base address.
  const std::string& channel_link() const { return base_address_; }

  // Where the archive keeps the record of `episode`: the base address, then
  // "/archives/show_data/", then the number in decimal. The walk's log lines
  // name it.
  std::string record_address(std::uint32_t episode) const;

  // The link of the items made from a record whose link is `record_link`: the
  // base address followed directly by it.
  std::string item_link(std::string_view record_link) const;

  // The episode number that `link` names by EPISODE_LINK_PATTERN, or nothing
  // when the link does not match (whatever its host: an earlier feed may come
  // from another address of the site). Captured digits that are not plain
  // ASCII or do not fit in 32 bits are a kParse error.
  std::expected<std::optional<std::uint32_t>, Error> episode_of_link(const std::string& link) const;

  // The form of a link that names an episode, as an error about a link shows
  // it: the base address, then "/archives/show/NUMBER/".
  std::string episode_link_form() const;

 private:
  std::string base_address_;
};

}  // namespace veldcast::tarnwell
