// The real program against a loopback archive, as a scheduled run would use it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/archive_server.h"
#include "support/log_capture.h"
#include "support/run_program.h"
#include "support/test_server.h"
#include "tarnwell/archive_site.h"

namespace veldcast {
namespace {

const std::string kArchive = tarnwell::ArchiveSite::built_in().base_address();

using testing::date_from_today;
using testing::episode_entry;
using testing::episode_with_link;
using testing::ArchiveServer;
using testing::log_lines;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::published_episode;
using testing::read_file;
using testing::run_program;
using testing::TemporaryDirectory;
using testing::unused_port;
using testing::write_file;

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The document from its first item on, without the lastBuildDate line above it.
std::string items_of(const std::string& feed) {
  const auto first = feed.find("<item>");
  return first == std::string::npos ? "" : feed.substr(first);
}

// Runs the program against `archive`, or through `proxy` where one is given.
ProgramResult run_with_archive(const ArchiveServer& archive, std::vector<std::string> args,
                               const std::string& proxy = "") {
  ProgramRun run;
  run.args = std::move(args);
  run.environment = {
      {"http_proxy", proxy.empty() ? archive.proxy() : proxy}, {"no_proxy", std::nullopt}, {"TZ", "UTC"}};
  return run_program(run);
}

// A feed of episodes 1098 and 1099, as a first run writes it.
std::string feed_up_to_1099(const std::filesystem::path& path) {
  ArchiveServer archive({published_episode(1098, "One", "2021-11-06"), published_episode(1099, "Two", "2021-11-13")});
  const ProgramResult result = run_with_archive(archive, {"-q", path.string()});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  return read_file(path);
}

TEST(EndToEnd, AFirstRunWritesTheFeedAndTheNextResumesFromIt) {
  TemporaryDirectory directory;
  const std::string feed = (directory / "tarnwell.xml").string();
  std::string first_feed;
  {
    ArchiveServer archive({published_episode(1098, "One", "2021-11-06"),
                         published_episode(1099, "Two", "2021-11-13"),
                         published_episode(1100, "Three", date_from_today(7))});
    ProgramResult first = run_with_archive(archive, {"-vv", "file://" + feed});
    EXPECT_EQ(first.exit_status, 0) << first.err;
    first_feed = read_file(feed);
    EXPECT_EQ(count_of(first_feed, "<item>"), 4u);
    EXPECT_TRUE(first_feed.ends_with("</rss>"));
  }

  ArchiveServer archive({published_episode(1098, "One", "2021-11-06"),
                       published_episode(1099, "Two", "2021-11-13"),
                       published_episode(1100, "Three", "2021-11-20"),
                       published_episode(1101, "Four", date_from_today(7))});
  ProgramResult second = run_with_archive(archive, {"-vvv", "file://" + feed});
  EXPECT_EQ(second.exit_status, 0) << second.err;
  const std::string second_feed = read_file(feed);

  const std::vector<std::string> paths = archive.requested_paths();
  ASSERT_FALSE(paths.empty()) << "the run asked the archive nothing";
  EXPECT_EQ(paths.front(), "/archives/show_data/1100");
  const std::vector<std::string> log = log_lines(second.err);
  EXPECT_NE(std::find(log.begin(), log.end(), "DEBUG - Using 1099 as last episode synced"), log.end());
  EXPECT_EQ(count_of(second_feed, "<item>"), 6u);
  // The earlier items come back unchanged, in front of the new ones.
  const std::string earlier_items = items_of(first_feed).substr(0, items_of(first_feed).rfind("</item>"));
  EXPECT_TRUE(items_of(second_feed).starts_with(earlier_items));
  EXPECT_NE(second_feed.find("<title>Three (hour 2)</title>"), std::string::npos);
  ASSERT_FALSE(log.empty()) << "the run logged nothing";
  EXPECT_TRUE(log.back().starts_with("DEBUG - Execution time: ")) << log.back();
}

std::string no_resume_point_line(const std::string& quoted_link) {
  return "Error: NoResumePointError { link: " + quoted_link + ", expected: \"" +
         kArchive +
         "/archives/show/NUMBER/\", details: \"The last item of the earlier feed links to no "
         "episode, so the run cannot tell where to resume; the feed was left as it was: correct "
         "that link, or move the feed away to start a new feed\" }\n";
}

TEST(EndToEnd, AFailedResumeLeavesTheFeedByteForByte) {
  struct Case {
    const char* name;
    std::string last_item;
    std::string error_line;
  };
  const std::string archive_link = kArchive + "/archives/show/";
  const Case cases[] = {
      {"bad pubDate", "<item><title>T</title><pubDate>Sat, 06 Nov 2021</pubDate></item>",
       "Error: ParseError(\"premature end of input\")\n"},
      {"episode beyond 32 bits", "<item><link>" + archive_link + "4294967296/</link></item>",
       "Error: ParseIntError(\"number too large to fit in target type\")\n"},
      {"non-ASCII digit", "<item><link>" + archive_link + "\u0967\u0968/</link></item>",
       "Error: ParseIntError(\"invalid digit found in string\")\n"},
      {"pubDate before year 0 in UTC", "<item><pubDate>Sat, 01 Jan 0000 00:30:00 +0100</pubDate></item>",
       "Error: ParseError(\"input is out of range\")\n"},
      {"link without its final slash", "<item><link>" + archive_link + "1234</link></item>",
       no_resume_point_line("\"" + archive_link + "1234\"")},
      {"link with a trailing space", "<item><link>" + archive_link + "1234/ </link></item>",
       no_resume_point_line("\"" + archive_link + "1234/ \"")},
      {"line break inside the link", "<item><link>" + archive_link + "\n1234/</link></item>",
       no_resume_point_line("\"" + archive_link + "\\n1234/\"")},
      {"empty link", "<item><title>T</title><link></link></item>", no_resume_point_line("\"\"")},
  };
  ArchiveServer archive({published_episode(1098, "One", "2021-11-06")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory directory;
    const auto feed = directory / "tarnwell.xml";
    const std::string earlier = "<rss><channel>" + c.last_item + "</channel></rss>";
    write_file(feed, earlier);

    ProgramResult result = run_with_archive(archive, {feed.string()});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, c.error_line);
    EXPECT_EQ(read_file(feed), earlier);
  }
  EXPECT_TRUE(archive.requested_paths().empty());
}

// One bad byte in the seventh of twelve items: the run stops after the reader's
// ERROR line, with nothing requested and the feed as it was.
TEST(EndToEnd, ADamagedEarlierFeedIsLeftAsItWas) {
  TemporaryDirectory directory;
  const auto feed = directory / "tarnwell.xml";
  std::vector<std::string> episodes;
  for (std::uint32_t number = 1098; number < 1104; ++number) {
    episodes.push_back(published_episode(number, "Show " + std::to_string(number), "2021-11-06"));
  }
  {
    ArchiveServer archive(episodes);
    ASSERT_EQ(run_with_archive(archive, {"-q", feed.string()}).exit_status, 0);
  }
  const std::string whole = read_file(feed);
  ASSERT_EQ(count_of(whole, "<item>"), 12u);
  const std::size_t seventh_title = whole.find("<title>Show 1101 (hour 1)") + 7;
  const std::string damaged = whole.substr(0, seventh_title) + "\xff" + whole.substr(seventh_title);
  write_file(feed, damaged);

  episodes.push_back(published_episode(1104, "Show 1104", "2021-11-06"));
  ArchiveServer archive(episodes);
  const ProgramResult result = run_with_archive(archive, {feed.string()});
  EXPECT_EQ(result.exit_status, 1);
  const std::vector<std::string> log = log_lines(result.err);
  ASSERT_EQ(log.size(), 2u) << result.err;
  ASSERT_TRUE(log[0].starts_with("ERROR - ")) << log[0];
  const std::string reader_error = log[0].substr(8);
  EXPECT_TRUE(reader_error.ends_with(" not well-formed (invalid token)")) << reader_error;
  EXPECT_EQ(log[1], "Error: DamagedFeedError { details: \"The earlier feed could not be read whole (" +
                        reader_error + ") and was left as it was; move it away to start a new feed\" }");
  EXPECT_EQ(read_file(feed), damaged);
  EXPECT_TRUE(archive.requested_paths().empty());
}

// However the walk ends, the feed is written with every item found. When the
// archive could not be reached, an ERROR line after the walk's WARN line says
// so and the run ends with status 75 (EX_TEMPFAIL), so that a timer's unit
// fails and cron mails the line; a walk that found nothing new ends with 0.
// (A silent archive is cut off by the 30-second head limit, too long for here;
// the sync's tests cover it with a shorter limit.)
TEST(EndToEnd, AnArchiveThatCannotBeReachedFailsTheRunAfterTheFeedIsWritten) {
  struct Case {
    const char* name;
    std::string episode_1101;  // server behaviour for episode 1101; empty: no such episode
    int exit_status;
    std::string proxy = "";  // empty: the archive server
  };
  const std::string refused = "http://127.0.0.1:" + std::to_string(unused_port());
  // A label longer than 63 bytes cannot be put into a DNS query, so the
  // resolver fails without sending one: no packet leaves the machine.
  const std::string unresolvable = "http://" + std::string(64, 'a') + ".invalid:8080";
  const Case cases[] = {
      {"connection refused", "", 75, refused},
      {"name not resolved", "", 75, unresolvable},
      {"connection closed early", R"("fault": "cut")", 75},
      {"broken gzip", R"("fault": "gzip")", 75},
      {"too many redirects", R"("redirect": "/archives/show_data/1101")", 75},
      {"record over 16 MiB", R"("padding": 16777216)", 75},
      {"404 page", "", 0},
      {"dated in the future", "future", 0},
      {"repeated episode", R"("redirect": "/archives/show_data/1100")", 0},
  };
  TemporaryDirectory directory;
  const auto feed = directory / "tarnwell.xml";
  const std::string earlier = feed_up_to_1099(feed);
  ASSERT_EQ(count_of(earlier, "<item>"), 4u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(feed, earlier);
    std::vector<std::string> entries{published_episode(1100, "Three", "2021-11-20")};
    if (c.episode_1101 == "future") {
      entries.push_back(published_episode(1101, "Four", date_from_today(7)));
    } else if (!c.episode_1101.empty()) {
      entries.push_back(episode_entry(1101, "Four", "2021-11-27", c.episode_1101));
    }
    ArchiveServer archive(entries);
    const ProgramResult result = run_with_archive(archive, {"-v", feed.string()}, c.proxy);
    EXPECT_EQ(result.exit_status, c.exit_status) << result.err;

    // The feed holds the earlier items and those of episode 1100, if it was reached.
    const std::string written = read_file(feed);
    const std::size_t new_items = c.proxy.empty() ? 2 : 0;
    EXPECT_EQ(count_of(written, "<item>"), 4 + new_items);
    EXPECT_TRUE(items_of(written).starts_with(items_of(earlier).substr(0, items_of(earlier).rfind("</item>"))));

    const std::string ended_on = c.proxy.empty() ? "1101" : "1100";
    const std::vector<std::string> log = log_lines(result.err);
    ASSERT_EQ(log.size(), c.exit_status == 0 ? 1u : 2u) << result.err;
    EXPECT_TRUE(log[0].starts_with("WARN - Got an error trying to get episode data (ep#" + ended_on + "): "))
        << log[0];
    if (c.exit_status == 0) continue;
    const std::string opening = "ERROR - The archive could not be reached for episode " + ended_on + " (";
    const std::string closing = "); the next run tries again";
    ASSERT_TRUE(log[1].starts_with(opening) && log[1].ends_with(closing)) << log[1];
    // The reason is the display text of the error in the WARN line.
    const std::string reason = log[1].substr(opening.size(), log[1].size() - opening.size() - closing.size());
    EXPECT_FALSE(reason.empty());
    EXPECT_NE(log[0].find("(\"" + reason + "\")"), std::string::npos) << log[0] << "\n" << log[1];
  }
}

// A refusal by the archive or a proxy on the way (an error status other than
// 404 and 410, with a page that is not a record) keeps the walk's WARN line as
// for any page that is not a record, writes the feed with what was found, and
// then names the status in an ERROR line and ends the run with status 75. 404
// and 410 end the walk as usual, and a record is taken whatever its status.
TEST(EndToEnd, ARefusalOfTheArchiveFailsTheRunAfterTheFeedIsWritten) {
  struct Case {
    const char* name;
    std::string episode_1101;  // server behaviour for episode 1101
    int exit_status;
    std::string error_line;  // the ERROR line, if any
    std::size_t new_items = 2;
  };
  const std::string not_a_record =
      R"(WARN - Got an error trying to get episode data (ep#1101): Error(Json(Error("expected value", line: 1, column: 1))))";
  const Case cases[] = {
      {"unauthorised", R"("body": "<html>Unauthorized</html>", "status": 401)", 75,
       "ERROR - The archive answered 401 for episode 1101; the next run tries again"},
      {"forbidden by the proxy", R"("body": "<html>Access Denied</html>", "status": 403)", 75,
       "ERROR - The archive answered 403 for episode 1101; the next run tries again"},
      {"proxy password expired", R"("body": "<html>Cache Access Denied</html>", "status": 407)", 75,
       "ERROR - The archive answered 407 for episode 1101; the next run tries again"},
      {"too many requests", R"("body": "<html>Slow down</html>", "status": 429)", 75,
       "ERROR - The archive answered 429 for episode 1101; the next run tries again"},
      {"bad gateway", R"("body": "<html>Bad Gateway</html>", "status": 502)", 75,
       "ERROR - The archive answered 502 for episode 1101; the next run tries again"},
      {"backend down", R"("body": "<html>Service Unavailable</html>", "status": 503)", 75,
       "ERROR - The archive answered 503 for episode 1101; the next run tries again"},
      {"404 page", R"("body": "<html>Not Found</html>", "status": 404)", 0, ""},
      {"410 page", R"("body": "<html>Gone</html>", "status": 410)", 0, ""},
      {"a record in a 500 response", R"("status": 500)", 0, "", 4},
  };
  TemporaryDirectory directory;
  const auto feed = directory / "tarnwell.xml";
  const std::string earlier = feed_up_to_1099(feed);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(feed, earlier);
    ArchiveServer archive({published_episode(1100, "Three", "2021-11-20"),
                         episode_entry(1101, "Four", "2021-11-27", c.episode_1101)});
    const ProgramResult result = run_with_archive(archive, {"-v", feed.string()});
    EXPECT_EQ(result.exit_status, c.exit_status) << result.err;
    EXPECT_EQ(count_of(read_file(feed), "<item>"), 4 + c.new_items);

    const std::vector<std::string> log = log_lines(result.err);
    if (c.new_items == 4) {
      ASSERT_EQ(log.size(), 1u) << result.err;
      EXPECT_TRUE(log[0].starts_with("WARN - Got an error trying to get episode data (ep#1102): ")) << log[0];
      continue;
    }
    ASSERT_EQ(log.size(), c.error_line.empty() ? 1u : 2u) << result.err;
    EXPECT_EQ(log[0], not_a_record);
    if (!c.error_line.empty()) {
      EXPECT_EQ(log[1], c.error_line);
    }
  }
}

// Without -v the ERROR line is all a cron mail shows; a failed write keeps its
// status 1 and its own ERROR line, and the archive's line still follows.
TEST(EndToEnd, WithoutVerbosityOnlyTheArchivesErrorLineShows) {
  TemporaryDirectory directory;
  const auto feed = directory / "tarnwell.xml";
  const std::string earlier = feed_up_to_1099(feed);
  const std::string refused = "http://127.0.0.1:" + std::to_string(unused_port());
  ArchiveServer archive({});

  ProgramResult result = run_with_archive(archive, {feed.string()}, refused);
  EXPECT_EQ(result.exit_status, 75);
  std::vector<std::string> log = log_lines(result.err);
  ASSERT_EQ(log.size(), 1u) << result.err;
  EXPECT_TRUE(log[0].starts_with("ERROR - The archive could not be reached for episode 1100 (")) << log[0];
  EXPECT_TRUE(items_of(read_file(feed)) == items_of(earlier));

  result = run_with_archive(archive, {"-i", feed.string(), "/dev/full"}, refused);
  EXPECT_EQ(result.exit_status, 1);
  log = log_lines(result.err);
  ASSERT_EQ(log.size(), 2u) << result.err;
  EXPECT_EQ(log[0], "ERROR - Error writing feed No space left on device");
  EXPECT_TRUE(log[1].starts_with("ERROR - The archive could not be reached for episode 1100 (")) << log[1];
}

// The guids of a feed's items, each once, or empty when one repeats.
std::set<std::string> distinct_guids(const std::string& feed) {
  std::set<std::string> guids;
  for (std::size_t at = feed.find("<guid>"); at != std::string::npos; at = feed.find("<guid>", at + 1)) {
    const std::size_t begin = at + 6;
    if (!guids.insert(feed.substr(begin, feed.find("</guid>", begin) - begin)).second) return {};
  }
  return guids;
}

// An archive whose records from 1099 on link to pages without the final slash:
// the first run takes 1098 and stops at 1099 with status 75; the next runs
// resume after 1098 and add nothing twice.
TEST(EndToEnd, RecordsWhoseLinksNameNoEpisodeAreNeverAddedSoNoRunRepeatsAnItem) {
  TemporaryDirectory directory;
  const auto feed = directory / "tarnwell.xml";
  ArchiveServer archive({published_episode(1098, "One", "2021-11-06"),
                       episode_with_link(1099, "2021-11-13", "/archives/show/1099"),
                       episode_with_link(1100, "2021-11-20", "/archives/show/1100")});
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    const ProgramResult result = run_with_archive(archive, {"-v", feed.string()});
    EXPECT_EQ(result.exit_status, 75) << result.err;
    const std::string written = read_file(feed);
    EXPECT_EQ(count_of(written, "<item>"), 2u);
    EXPECT_EQ(distinct_guids(written).size(), 2u);
    const std::vector<std::string> log = log_lines(result.err);
    ASSERT_EQ(log.size(), 2u) << result.err;
    EXPECT_TRUE(log[0].starts_with("WARN - Got an error trying to get episode data (ep#1099): "
                                   "EpisodeLinkError { episode: 1099, link: \"" +
                                   kArchive + "/archives/show/1099\", "))
        << log[0];
    EXPECT_EQ(log[1], "ERROR - The archive's record for episode 1099 was not added (its link \"" +
                          kArchive +
                          "/archives/show/1099\" does not name episode 1099, so a feed holding it could "
                          "not be resumed); the archive needs a look, and the next run asks for it again");
  }
}

// A record that names another episode than the one asked for ends the walk
// like a link without a number; an archive that answers every later number
// with its latest record has simply caught up, whatever that record's link.
TEST(EndToEnd, ARecordForAnotherEpisodeNeedsALookButARepeatedOneEndsTheRun) {
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    int exit_status;
    std::size_t items;
  };
  std::vector<std::string> repeating{published_episode(1098, "One", "2021-11-06"),
                                     published_episode(1099, "Two", "2021-11-13")};
  for (std::uint32_t number = 1100; number < 1110; ++number) {
    repeating.push_back(episode_entry(number, "Again", "2021-11-13", R"("redirect": "/archives/show_data/1099")"));
  }
  const Case cases[] = {
      {"1300 answers for 1299",
       {episode_with_link(1299, "2021-11-06", "/archives/show/1300/")}, 75, 1},
      {"1099 answers for every number from 1100 on", repeating, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory directory;
    const auto feed = directory / "tarnwell.xml";
    if (c.exit_status == 75) {
      write_file(feed, "<rss><channel><item><link>" + kArchive +
                           "/archives/show/1298/</link><guid>old</guid></item></channel></rss>");
    }
    ArchiveServer archive(c.entries);
    const ProgramResult result = run_with_archive(archive, {"-v", feed.string()});
    EXPECT_EQ(result.exit_status, c.exit_status) << result.err;
    const std::string written = read_file(feed);
    EXPECT_EQ(count_of(written, "<item>"), c.items);
    EXPECT_FALSE(distinct_guids(written).empty());
  }
}

// The first and the last instant that a feed can carry, whatever the width of
// the system's time_t: earlier items of those dates are read and written back
// as they were.
TEST(EndToEnd, ItemsOfTheYearsZeroAndNineThousandNineHundredNinetyNineComeBackUnchanged) {
  TemporaryDirectory directory;
  const auto feed = directory / "tarnwell.xml";
  {
    ArchiveServer archive({published_episode(1098, "One", "2021-11-06")});
    ASSERT_EQ(run_with_archive(archive, {"-q", feed.string()}).exit_status, 0);
  }
  std::string earlier = read_file(feed);
  const char* dates[] = {"Sat, 01 Jan 0000 00:00:00 +0000", "Fri, 31 Dec 9999 23:59:59 +0000"};
  std::size_t at = 0;
  for (const char* date : dates) {
    at = earlier.find("<pubDate>", earlier.find("<item>", at)) + 9;
    earlier.replace(at, earlier.find("</pubDate>", at) - at, date);
  }
  write_file(feed, earlier);

  ArchiveServer archive({published_episode(1098, "One", "2021-11-06"), published_episode(1099, "Two", "2021-11-13"),
                       published_episode(1100, "Three", date_from_today(7))});
  const ProgramResult result = run_with_archive(archive, {"-q", feed.string()});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::string later = read_file(feed);
  EXPECT_EQ(count_of(later, "<item>"), 4u);
  const std::string earlier_items = items_of(earlier).substr(0, items_of(earlier).rfind("</item>"));
  EXPECT_TRUE(items_of(later).starts_with(earlier_items)) << later;
  for (const char* date : dates) EXPECT_NE(later.find(date), std::string::npos) << date;
}

// The offset of the first item in a feed file.
std::uint64_t first_item_offset(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(64 * 1024, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  return head.find("<item>");
}

// The bytes of a file from `offset` on, `length` of them at most.
std::string piece_of(const std::filesystem::path& path, std::uint64_t offset, std::size_t length) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string piece(length, '\0');
  in.read(piece.data(), static_cast<std::streamsize>(length));
  piece.resize(static_cast<std::size_t>(in.gcount()));
  return piece;
}

// Whether two files hold the same `length` bytes from their first items on.
// Read in pieces, since a feed here may be larger than a 32-bit process can
// hold twice.
bool items_agree(const std::filesystem::path& earlier, const std::filesystem::path& later, std::uint64_t length) {
  const std::uint64_t from_a = first_item_offset(earlier);
  const std::uint64_t from_b = first_item_offset(later);
  for (std::uint64_t done = 0; done < length;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(1 << 20, length - done));
    const std::string a = piece_of(earlier, from_a + done, want);
    if (a.size() != want || a != piece_of(later, from_b + done, want)) return false;
    done += want;
  }
  return true;
}

// A feed that has grown past 2 GiB, beyond what a signed 32-bit file offset
// reaches: it is read back whole and rewritten with the new episode after it.
TEST(EndToEnd, AFeedOverTwoGibibytesIsReadAndWritten) {
  TemporaryDirectory directory;
  const auto feed = directory / "tarnwell.xml";
  {
    ArchiveServer archive({published_episode(1098, "One", "2021-11-06")});
    ASSERT_EQ(run_with_archive(archive, {"-q", feed.string()}).exit_status, 0);
  }
  // The program's own feed, with 1,100 copies of its first item in front of its
  // items, each with a text of 1 MiB as description and summary.
  const std::string small = read_file(feed);
  const std::size_t items_begin = small.find("    <item>");
  const std::size_t items_end = small.rfind("</item>") + std::string("</item>\n").size();
  ASSERT_NE(small.find("<item>", small.find("</item>")), std::string::npos);
  std::string big_item = small.substr(items_begin, small.find("</item>") + 8 - items_begin);
  const std::size_t text_begin = big_item.find("<description>") + 13;
  const std::string text = big_item.substr(text_begin, big_item.find("</description>") - text_begin);
  std::string big_text;
  while (big_text.size() < (1 << 20)) big_text += "Field recordings from 1950, ";
  for (const std::string tag : {"</description>", "</itunes:summary>"}) {
    const std::size_t at = big_item.find(">" + text + tag);
    ASSERT_NE(at, std::string::npos) << tag;
    big_item.replace(at + 1, text.size(), big_text);
  }
  constexpr int kCopies = 1100;
  {
    std::ofstream out(feed, std::ios::binary | std::ios::trunc);
    out << small.substr(0, items_begin);
    for (int i = 0; i < kCopies; ++i) out << big_item;
    out << small.substr(items_begin);
    ASSERT_TRUE(out.flush());
  }
  const std::uint64_t earlier_size = std::filesystem::file_size(feed);
  ASSERT_GT(earlier_size, std::uint64_t{1} << 31);
  // From the first "<item>" to the line break after the last "</item>".
  const std::uint64_t earlier_items_length =
      kCopies * big_item.size() + items_end - small.find("<item>", items_begin);
  const auto earlier = directory / "earlier.xml";
  std::filesystem::create_hard_link(feed, earlier);

  ArchiveServer archive({published_episode(1098, "One", "2021-11-06"), published_episode(1099, "Two", "2021-11-13"),
                       published_episode(1100, "Three", date_from_today(7))});
  const ProgramResult result = run_with_archive(archive, {"-q", feed.string()});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::vector<std::string> paths = archive.requested_paths();
  ASSERT_FALSE(paths.empty()) << "the run asked the archive nothing";
  EXPECT_EQ(paths.front(), "/archives/show_data/1099");
  const std::uint64_t later_size = std::filesystem::file_size(feed);
  EXPECT_GT(later_size, earlier_size);
  EXPECT_TRUE(items_agree(earlier, feed, earlier_items_length));
  // After the earlier items: the new ones and the end of the document.
  const std::string tail = piece_of(feed, first_item_offset(feed) + earlier_items_length, 64 * 1024);
  EXPECT_EQ(count_of(tail, "<item>"), 2u);
  EXPECT_NE(tail.find("<title>Two (hour 2)</title>"), std::string::npos);
  EXPECT_TRUE(tail.ends_with("</rss>"));
}

}  // namespace
}  // namespace veldcast
