#include "tarnwell/last_synced_episode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/logging.h"

namespace veldcast::tarnwell {
namespace {

constexpr char kArchive[] = "http://archive.tarnwell.example";

std::vector<Item> items_linked(const std::vector<std::string>& links) {
  std::vector<Item> items;
  for (const std::string& link : links) {
    Item item;
    item.link = link;
    items.push_back(item);
  }
  return items;
}

std::string show(const std::string& number) {
  return std::string(kArchive) + "/archives/show/" + number + "/";
}

TEST(LastSyncedEpisode, TakesTheNumberFromTheLastLinkOrFallsBackTo1097) {
  struct Case {
    std::string name;
    std::vector<std::string> links;
    std::uint32_t episode;
  };
  const Case cases[] = {
      {"no earlier items", {}, 1097},
      {"archive show link", {show("1234")}, 1234},
      {"path only", {"/archives/show/7/"}, 7},
      {"anything before the segment on the same line", {"xyz://?#/archives/show/42/"}, 42},
      {"greedy: the last segment counts", {"/archives/show/12/archives/show/34/"}, 34},
      {"leading zeros", {show("0001235")}, 1235},
      {"zero", {show("0")}, 0},
      {"largest 32-bit number", {show("4294967295")}, 4294967295u},
      {"no final slash", {std::string(kArchive) + "/archives/show/1234"}, 1097},
      {"trailing space", {show("1234") + " "}, 1097},
      {"trailing line feed", {show("1234") + "\n"}, 1097},
      {"line feed before", {"x\n" + show("1234")}, 1097},
      {"carriage return is an ordinary character", {"x\r" + show("1234")}, 1234},
      {"no digits", {show("")}, 1097},
      {"sign", {show("+12")}, 1097},
      {"other path", {std::string(kArchive) + "/archives/shows/1234/"}, 1097},
      {"empty link", {""}, 1097},
      {"link longer than ten million characters", {std::string(12'000'000, 'a')}, 1097},
      {"invalid UTF-8 does not match", {"\xff" + show("1234")}, 1097},
      {"only the last item counts, even when older", {show("2000"), show("1234")}, 1234},
      {"an earlier item is not consulted", {show("1234"), "https://elsewhere.example/"}, 1097},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto episode = last_synced_episode(items_linked(c.links));
    ASSERT_TRUE(episode.has_value()) << episode.error().debug();
    EXPECT_EQ(*episode, c.episode);
  }
}

TEST(LastSyncedEpisode, NumberThatIsNotA32BitAsciiNumberIsAnError) {
  struct Case {
    std::string number;
    std::string message;
  };
  const Case cases[] = {
      {"\u0661\u0662", "invalid digit found in string"},  // Arabic-Indic 12
      {"12\u0969", "invalid digit found in string"},      // Devanagari 3 after ASCII digits
      {"\uff11", "invalid digit found in string"},        // fullwidth 1
      {"4294967296", "number too large to fit in target type"},
      {"99999999999999999999999", "number too large to fit in target type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    auto episode = last_synced_episode(items_linked({show(c.number)}));
    ASSERT_FALSE(episode.has_value());
    EXPECT_EQ(episode.error().kind(), Error::Kind::kParse);
    EXPECT_EQ(episode.error().display(), c.message);
    EXPECT_EQ(episode.error().debug(), "ParseIntError(\"" + c.message + "\")");
  }
}

TEST(LastSyncedEpisode, LogsTheNumberUsed) {
  init_logging(3, false);
  struct Case {
    std::vector<std::string> links;
    std::string line;
  };
  const Case cases[] = {
      {{show("1234")}, " - DEBUG - Using 1234 as last episode synced\n"},
      {{}, " - DEBUG - Using 1097 as last episode synced\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    ASSERT_TRUE(last_synced_episode(items_linked(c.links)).has_value());
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(log.find(" - "), std::string::npos);
    EXPECT_EQ(log.substr(log.find(" - ")), c.line);
  }
}

}  // namespace
}  // namespace veldcast::tarnwell
