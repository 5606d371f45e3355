#include "tarnwell/archive_site.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veldcast::tarnwell {
namespace {

// What a site derives from its base address, for the built-in one and for
// others a build may have: each item link names its episode again, whatever
// host and port the base holds.
TEST(ArchiveSite, DerivesEveryAddressFromItsBase) {
  const std::vector<std::string> bases = {ArchiveSite::built_in().base_address(), "http://archive.tarnwell.example",
                                          "http://127.0.0.1:18731", "http://[::1]:8080", "http://localhost"};
  for (const std::string& base : bases) {
    SCOPED_TRACE(base);
    const ArchiveSite site(base);
    EXPECT_EQ(site.channel_link(), base);
    EXPECT_EQ(site.record_address(1098), base + "/archives/show_data/1098");
    EXPECT_EQ(site.record_address(4294967295u), base + "/archives/show_data/4294967295");
    EXPECT_EQ(site.item_link("/archives/show/1100/"), base + "/archives/show/1100/");
    EXPECT_EQ(site.item_link(""), base);
    EXPECT_EQ(site.episode_link_form(), base + "/archives/show/NUMBER/");

    const auto named = site.episode_of_link(site.item_link("/archives/show/1100/"));
    ASSERT_TRUE(named.has_value()) << named.error().debug();
    EXPECT_EQ(*named, 1100u);
    const auto none = site.episode_of_link(site.record_address(1100));
    ASSERT_TRUE(none.has_value()) << none.error().debug();
    EXPECT_EQ(*none, std::nullopt);
  }
}

}  // namespace
}  // namespace veldcast::tarnwell
