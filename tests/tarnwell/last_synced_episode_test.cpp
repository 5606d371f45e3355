/*
 * Checks how a run's resume point is taken from the items of an earlier feed. Each test builds
 * items that carry nothing but a link, hands them to last_synced_episode and compares the number
 * or the error's kind and wording. Three outcomes are kept apart: a number, an error for a last
 * link that lacks the episode form, and a parse error for a link of that form whose digits make no
 * 32-bit number. The last test turns debug logging on and reads the line that reports the number.
 */
#include "tarnwell/last_synced_episode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/logging.h"

namespace veldcast::tarnwell {
namespace {

const ArchiveSite kSite = ArchiveSite::built_in();
constexpr char kArchive[] = "http://archive.tarnwell.example";

// Fields other than the link keep their defaults, so a result can depend only on the links and
// their order.
std::vector<Item> items_linked(const std::vector<std::string>& links) {
  std::vector<Item> items;
  for (const std::string& link : links) {
    Item item;
    item.link = link;
    items.push_back(item);
  }
  return items;
}

// The number is text so that the cases can pass leading zeros, signs, foreign digits or nothing at
// all; show("") ends in "/archives/show//".
std::string show(const std::string& number) {
  return std::string(kArchive) + "/archives/show/" + number + "/";
}

TEST(LastSyncedEpisode, TakesTheNumberFromTheLastLink) {
  struct Case {
    std::string name;
    std::vector<std::string> links;
    std::uint32_t episode;
  };
  // With no items the answer is 1097, one before 1098, where a first walk begins. The greedy case
  // holds two matching segments, 12 and then 34, and the later one gives the result.
  const Case cases[] = {
      {"no earlier items", {}, 1097},
      {"archive show link", {show("1234")}, 1234},
      {"path only", {"/archives/show/7/"}, 7},
      {"anything before the segment on the same line", {"xyz://?#/archives/show/42/"}, 42},
      {"greedy: the last segment counts", {"/archives/show/12/archives/show/34/"}, 34},
      {"leading zeros", {show("0001235")}, 1235},
      {"zero", {show("0")}, 0},
      {"largest 32-bit number", {show("4294967295")}, 4294967295u},
      {"carriage return is an ordinary character", {"x\r" + show("1234")}, 1234},
      {"only the last item counts, even when older", {show("2000"), show("1234")}, 1234},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto episode = last_synced_episode(kSite, items_linked(c.links));
    // The assertion comes before the dereference, since an expected without a value must not be
    // read through *. It also ends the test at the first failing case.
    ASSERT_TRUE(episode.has_value()) << episode.error().debug();
    EXPECT_EQ(*episode, c.episode);
  }
}

// Resuming after the default would add again every episode the feed holds, so
// a last link that names no episode stops the run, naming the link.
TEST(LastSyncedEpisode, LastLinkThatNamesNoEpisodeIsAnError) {
  const std::string expected = kSite.base_address() + "/archives/show/NUMBER/";
  const std::string details =
      "The last item of the earlier feed links to no episode, so the run cannot tell where to "
      "resume; the feed was left as it was: correct that link, or move the feed away to start a "
      "new feed";
  struct Case {
    std::string name;
    std::vector<std::string> links;
    std::string quoted_link;
  };
  // Built by hand because show() puts a slash after the number.
  const std::string no_slash = std::string(kArchive) + "/archives/show/1234";
  // quoted_link is the link as the error prints it: in quotes, with a line feed written as a
  // backslash and an n, while the byte 0xff stays as it is.
  const Case cases[] = {
      {"no final slash", {no_slash}, "\"" + no_slash + "\""},
      {"trailing space", {show("1234") + " "}, "\"" + show("1234") + " \""},
      {"trailing line feed", {show("1234") + "\n"}, "\"" + show("1234") + "\\n\""},
      {"line feed before", {"x\n" + show("1234")}, "\"x\\n" + show("1234") + "\""},
      {"empty link", {""}, "\"\""},
      {"no digits", {show("")}, "\"" + show("") + "\""},
      {"sign", {show("+12")}, "\"" + show("+12") + "\""},
      {"other path", {"/archives/shows/1234/"}, "\"/archives/shows/1234/\""},
      {"invalid UTF-8 does not match", {"\xff/archives/show/1/"}, "\"\xff/archives/show/1/\""},
      {"an earlier item is not consulted", {show("1234"), "https://elsewhere.example/"},
       "\"https://elsewhere.example/\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto episode = last_synced_episode(kSite, items_linked(c.links));
    ASSERT_FALSE(episode.has_value());
    EXPECT_EQ(episode.error().kind(), Error::Kind::kNoResumePoint);
    EXPECT_EQ(episode.error().debug(), "NoResumePointError { link: " + c.quoted_link +
                                           ", expected: \"" + expected + "\", details: \"" +
                                           details + "\" }");
    EXPECT_EQ(episode.error().display(), "The last item of the earlier feed links to " +
                                             c.quoted_link + ", not to " + expected +
                                             "; correct that link, or move the feed away to start a new feed");
  }
}

// A link of millions of characters is matched in linear time, not refused by
// the regular expression engine's default step limit.
TEST(LastSyncedEpisode, LongLinksAreMatchedWhole) {
  const std::string long_prefix(12'000'000, 'a');
  auto matching = last_synced_episode(kSite, items_linked({long_prefix + "/archives/show/77/"}));
  ASSERT_TRUE(matching.has_value()) << matching.error().debug();
  EXPECT_EQ(*matching, 77u);
  // Without an episode segment the whole string is searched in vain, and the outcome must still be
  // the ordinary missing resume point.
  auto other = last_synced_episode(kSite, items_linked({long_prefix}));
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().kind(), Error::Kind::kNoResumePoint);
}

TEST(LastSyncedEpisode, NumberThatIsNotA32BitAsciiNumberIsAnError) {
  struct Case {
    std::string number;
    std::string message;
  };
  // These links do have the episode form, so they fail later, when the digits are converted, and
  // give kParse instead of kNoResumePoint. 4294967296 is 2^32, one above the largest number
  // accepted.
  const Case cases[] = {
      {"\u0661\u0662", "invalid digit found in string"},  // Arabic-Indic 12
      {"12\u0969", "invalid digit found in string"},      // Devanagari 3 after ASCII digits
      {"\uff11", "invalid digit found in string"},        // fullwidth 1
      {"4294967296", "number too large to fit in target type"},
      {"99999999999999999999999", "number too large to fit in target type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    auto episode = last_synced_episode(kSite, items_linked({show(c.number)}));
    ASSERT_FALSE(episode.has_value());
    EXPECT_EQ(episode.error().kind(), Error::Kind::kParse);
    EXPECT_EQ(episode.error().display(), c.message);
    EXPECT_EQ(episode.error().debug(), "ParseIntError(\"" + c.message + "\")");
  }
}

TEST(LastSyncedEpisode, LogsTheNumberUsed) {
  // The line under test is a DEBUG line, so it only reaches stderr at this level.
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
    ASSERT_TRUE(last_synced_episode(kSite, items_linked(c.links)).has_value());
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(log.find(" - "), std::string::npos);
    // What stands before the first separator is left out of the comparison. The rest must match to
    // the end, so a second log line would fail the test.
    EXPECT_EQ(log.substr(log.find(" - ")), c.line);
  }
}

}  // namespace
}  // namespace veldcast::tarnwell
