#include "tarnwell/sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/logging.h"
#include "rss/render_feed.h"
#include "settings.h"
#include "support/fake_archive.h"
#include "support/item_fields.h"
#include "support/log_capture.h"
#include "support/run_program.h"
#include "support/scoped_environment.h"
#include "support/test_server.h"
#include "tarnwell/channel_metadata.h"

namespace veldcast::tarnwell {
namespace {

using veldcast::testing::date_from_today;
using veldcast::testing::episode_entry;
using veldcast::testing::FakeArchive;
using veldcast::testing::log_lines;
using veldcast::testing::messages_at;
using veldcast::testing::published_episode;
using veldcast::testing::ScopedEnvironment;
using veldcast::testing::TemporaryDirectory;
using veldcast::testing::unused_port;
using Ended = WalkEnd::Kind;

const std::string kArchive = ARCHIVE_BASE_URL;
const std::string kFutureDetails = R"(FutureEpisodeError { details: "Found an unpublished episode" })";

struct SyncRun {
  std::expected<Channel, Error> channel;
  WalkEnd walk_end;
  std::vector<std::string> log;  // "LEVEL - message"
};

class SyncTest : public ::testing::Test {
 protected:
  void SetUp() override { init_logging(3, false); }
  void TearDown() override { init_logging(0, true); }

  static SyncRun sync(FileHandle earlier_feed = nullptr, http::Limits limits = {}) {
    ::testing::internal::CaptureStderr();
    auto synced = sync_channel(std::move(earlier_feed), limits);
    std::vector<std::string> log = log_lines(::testing::internal::GetCapturedStderr());
    if (!synced) return {std::unexpected(std::move(synced.error())), {}, std::move(log)};
    return {std::move(synced->channel), std::move(synced->walk_end), std::move(log)};
  }

  // An earlier feed as the program writes it, holding `items`.
  FileHandle earlier_feed(std::vector<Item> items) {
    auto document = render_feed(make_channel(std::move(items)));
    EXPECT_TRUE(document.has_value());
    const auto path = directory_ / "earlier.xml";
    veldcast::testing::write_file(path, document.value_or(""));
    return FileHandle(std::fopen(path.c_str(), "r"));
  }

  static Item earlier_item(const std::string& title, const std::string& link) {
    return Item{"http://media.tarnwell.example/old.mp3", title, 1600000000, link,
                "https://images.tarnwell.example/old.jpg",
                Enclosure{"http://media.tarnwell.example/old.mp3", 123}, "Old episode"};
  }

  TemporaryDirectory directory_;
};

std::vector<std::string> titles(const Channel& channel) {
  std::vector<std::string> result;
  for (const Item& item : channel.items) result.push_back(item.title);
  return result;
}

TEST_F(SyncTest, WithoutEarlierFeedWalksFrom1098ToTheFirstUnpublishedEpisode) {
  const std::string tomorrow = date_from_today(1);
  FakeArchive archive({published_episode(1098, "Blues & Gospel", "2021-11-06"),
                       published_episode(1099, "Next Week", tomorrow)},
                      R"("/media/1098-1.mp3": 48000000, "/media/1098-2.mp3": 47000000)");
  SyncRun run = sync();

  ASSERT_TRUE(run.channel.has_value()) << run.channel.error().debug();
  const Channel& channel = *run.channel;
  ASSERT_EQ(channel.items.size(), 2u);
  const std::string mp3 = "http://media.tarnwell.example/media/1098-";
  const Item expected[] = {
      {mp3 + "1.mp3", "Blues & Gospel (hour 1)", 1636189200, kArchive + "/archives/show/1098/",
       "https://images.tarnwell.example/1098.jpg", Enclosure{mp3 + "1.mp3", 48000000},
       "About Blues & Gospel"},
      {mp3 + "2.mp3", "Blues & Gospel (hour 2)", 1636192800, kArchive + "/archives/show/1098/",
       "https://images.tarnwell.example/1098.jpg", Enclosure{mp3 + "2.mp3", 47000000},
       "About Blues & Gospel"},
  };
  for (std::size_t i = 0; i < 2; ++i) veldcast::testing::expect_same_fields(channel.items[i], expected[i]);
  EXPECT_EQ(channel.title, "Ulvane Tarnwell");
  EXPECT_EQ(channel.link, kArchive);
  EXPECT_EQ(channel.image_url, CHANNEL_IMAGE_URL);

  EXPECT_EQ(archive.requested_paths(),
            (std::vector<std::string>{"/archives/show_data/1098", "/media/1098-1.mp3",
                                      "/media/1098-2.mp3", "/archives/show_data/1099"}));
  EXPECT_EQ(run.log, (std::vector<std::string>{
                         "DEBUG - Using 1097 as last episode synced",
                         "DEBUG - Querying " + kArchive + "/archives/show_data/1098",
                         "DEBUG - " + mp3 + "1.mp3 has size of 48000000",
                         "DEBUG - " + mp3 + "2.mp3 has size of 47000000",
                         "INFO - New episode Blues & Gospel (hour 1)",
                         "INFO - New episode Blues & Gospel (hour 2)",
                         "DEBUG - Querying " + kArchive + "/archives/show_data/1099",
                         "DEBUG - Found an unpublished/future episode at " + kArchive +
                             "/archives/show_data/1099 for " + tomorrow + " 00:00:00 UTC",
                         "WARN - Got an error trying to get episode data (ep#1099): " + kFutureDetails,
                     }));
}

TEST_F(SyncTest, NeverRequestsTheSkippedEpisodes) {
  struct Case {
    std::uint32_t last_synced;
    std::vector<std::uint32_t> published;
    std::vector<std::string> record_requests;
  };
  const Case cases[] = {
      {154, {}, {"/archives/show_data/156"}},
      {1241, {}, {"/archives/show_data/1243"}},
      {153, {154}, {"/archives/show_data/154", "/archives/show_data/156"}},
      {1240, {1241, 1243}, {"/archives/show_data/1241", "/archives/show_data/1243", "/archives/show_data/1244"}},
      // The last episode number there is: the walk ends rather than wrap around to 0.
      {4294967295u, {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> entries;
    for (std::uint32_t number : c.published) entries.push_back(published_episode(number, "T", "2021-11-06"));
    FakeArchive archive(entries);
    const std::string link = kArchive + "/archives/show/" + std::to_string(c.last_synced) + "/";
    SyncRun run = sync(earlier_feed({earlier_item("Old", link)}));
    ASSERT_TRUE(run.channel.has_value());
    EXPECT_EQ(run.channel->items.size(), 1 + 2 * c.published.size());

    std::vector<std::string> record_requests;
    for (const std::string& path : archive.requested_paths()) {
      if (path.starts_with("/archives/")) record_requests.push_back(path);
    }
    EXPECT_EQ(record_requests, c.record_requests) << "after " << c.last_synced;
  }
}

// A response that arrives whole but is no new published record ends the walk
// as caught up; a request that fails in the HTTP client ends it as an archive
// that could not be reached. Either way the items made before stay.
TEST_F(SyncTest, HowTheArchiveAnswersDecidesWhetherTheWalkGoesOn) {
  struct Case {
    const char* name;
    std::string extra_members;  // server behaviour for episode 1098; "missing": no such entry
    std::string date;
    std::size_t items;
    std::string warning;  // the WARN line after "(ep#N): ", or its beginning
    Ended end;
    std::string proxy = "";  // empty: the fake archive
  };
  const std::string yesterday = date_from_today(-1);
  const std::string json_error = R"(Error(Json(Error("expected value", line: 1, column: 1))))";
  const std::string too_large = R"(Error(Body("Response body larger than 16777216 bytes")))";
  // A label longer than 63 bytes cannot be put into a DNS query, so the
  // resolver fails without sending one: no packet leaves the machine.
  const std::string unresolvable = "http://" + std::string(64, 'a') + ".invalid:8080";
  const std::string refused = "http://127.0.0.1:" + std::to_string(unused_port());
  const Case cases[] = {
      {"plain", "", yesterday, 2, "", Ended::kCaughtUp},
      {"dated today", "", date_from_today(0), 2, "", Ended::kCaughtUp},
      {"gzip", R"("gzip": true)", yesterday, 2, "", Ended::kCaughtUp},
      {"redirected", R"("redirect": "/archives/show_data/1098-moved")", yesterday, 2, "", Ended::kCaughtUp},
      {"error status with a record", R"("status": 500)", yesterday, 2, "", Ended::kCaughtUp},
      // A refusal, by the archive or a proxy on the way, with a page that is not a record.
      {"HTML error page", R"("body": "<html><body>Server error</body></html>", "status": 503)", yesterday, 0,
       json_error, Ended::kArchiveRefused},
      {"forbidden", R"("body": "<html>Forbidden</html>", "status": 403)", yesterday, 0, json_error,
       Ended::kArchiveRefused},
      {"proxy password expired", R"("body": "<html>Cache Access Denied</html>", "status": 407)", yesterday, 0,
       json_error, Ended::kArchiveRefused},
      {"too many requests", R"("body": "", "status": 429)", yesterday, 0, "Error(Json(", Ended::kArchiveRefused},
      {"bad gateway", R"("body": "<html>Bad Gateway</html>", "status": 502)", yesterday, 0, json_error,
       Ended::kArchiveRefused},
      {"404 page", "missing", yesterday, 0, "Error(Json(", Ended::kCaughtUp},
      {"404 with a page of its own", R"("body": "<html>Not Found</html>", "status": 404)", yesterday, 0,
       json_error, Ended::kCaughtUp},
      {"410 page", R"("body": "<html>Gone</html>", "status": 410)", yesterday, 0, json_error, Ended::kCaughtUp},
      {"not a record under 200", R"("body": "<html>Maintenance</html>")", yesterday, 0, json_error,
       Ended::kCaughtUp},
      {"dated tomorrow", "", date_from_today(1), 0, kFutureDetails, Ended::kCaughtUp},
      {"large record", R"("padding": 16000000)", yesterday, 2, "", Ended::kCaughtUp},
      {"silent", R"("silent": true)", yesterday, 0, "Error(Timeout(", Ended::kArchiveUnreachable},
      {"record over 16 MiB", R"("padding": 16777216)", yesterday, 0, too_large, Ended::kArchiveUnreachable},
      {"gzip bomb", R"("padding": 1073741824, "gzip": true)", yesterday, 0, too_large, Ended::kArchiveUnreachable},
      {"endless gzip stream", R"("padding": "endless", "gzip": true)", yesterday, 0, too_large,
       Ended::kArchiveUnreachable},
      {"broken gzip", R"("fault": "gzip")", yesterday, 0, "Error(Body(", Ended::kArchiveUnreachable},
      {"connection closed early", R"("fault": "cut")", yesterday, 0, "Error(Body(", Ended::kArchiveUnreachable},
      {"redirect loop", R"("redirect": "/archives/show_data/1098")", yesterday, 0,
       R"(Error(Redirect("Maximum (10) redirects followed")))", Ended::kArchiveUnreachable},
      {"redirect to another scheme", R"("redirect": "ftp://archive.tarnwell.example/1098")", yesterday, 0,
       "Error(Redirect(", Ended::kArchiveUnreachable},
      {"connection refused", "", yesterday, 0, "Error(Connect(", Ended::kArchiveUnreachable, refused},
      {"name not resolved", "", yesterday, 0, "Error(Connect(", Ended::kArchiveUnreachable, unresolvable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> entries;
    if (c.extra_members != "missing") entries.push_back(episode_entry(1098, "T", c.date, c.extra_members));
    if (c.extra_members.find("1098-moved") != std::string::npos) {
      entries.push_back(published_episode(1098, "T", c.date));  // unused original
      entries.back().replace(1, 4, "1098-moved");
    }
    FakeArchive archive(entries);
    std::optional<ScopedEnvironment> proxy;
    if (!c.proxy.empty()) proxy.emplace("http_proxy", c.proxy);
    SyncRun run = sync(nullptr, http::Limits{std::chrono::milliseconds(700), std::chrono::milliseconds(700)});
    ASSERT_TRUE(run.channel.has_value());
    EXPECT_EQ(run.channel->items.size(), c.items);

    const std::string ended_on = c.items == 0 ? "1098" : "1099";
    const std::string prefix = "WARN - Got an error trying to get episode data (ep#" + ended_on + "): ";
    ASSERT_FALSE(run.log.empty());
    const std::string& last = run.log.back();
    ASSERT_TRUE(last.starts_with(prefix)) << last;
    if (!c.warning.empty()) {
      EXPECT_TRUE(last.substr(prefix.size()).starts_with(c.warning)) << last;
    }
    EXPECT_EQ(run.walk_end.kind, c.end);
    EXPECT_EQ(std::to_string(run.walk_end.episode), ended_on);
    EXPECT_EQ(run.walk_end.needs_attention(), c.end != Ended::kCaughtUp);
  }
}

TEST_F(SyncTest, KeepsTheEarlierItemsInFrontUnchanged) {
  const std::vector<Item> earlier{earlier_item("First", kArchive + "/archives/show/1099/"),
                                  earlier_item("Second", kArchive + "/archives/show/1100/")};
  FakeArchive archive({published_episode(1101, "New", "2021-11-06")});
  SyncRun run = sync(earlier_feed(earlier));

  ASSERT_TRUE(run.channel.has_value());
  EXPECT_EQ(titles(*run.channel),
            (std::vector<std::string>{"First", "Second", "New (hour 1)", "New (hour 2)"}));
  for (std::size_t i = 0; i < earlier.size(); ++i) {
    const Item& kept = run.channel->items[i];
    EXPECT_EQ(kept.guid, earlier[i].guid);
    EXPECT_EQ(kept.pub_date, earlier[i].pub_date);
    EXPECT_EQ(kept.link, earlier[i].link);
    EXPECT_EQ(kept.enclosure.length, earlier[i].enclosure.length);
    EXPECT_EQ(kept.description, earlier[i].description);
  }
  EXPECT_EQ(archive.requested_paths().front(), "/archives/show_data/1101");
}

TEST_F(SyncTest, AFirstRecordInTheFutureLeavesExactlyTheEarlierItems) {
  FakeArchive archive({published_episode(1101, "Later", date_from_today(7))});
  SyncRun run = sync(earlier_feed({earlier_item("Only", kArchive + "/archives/show/1100/")}));
  ASSERT_TRUE(run.channel.has_value());
  EXPECT_EQ(titles(*run.channel), std::vector<std::string>{"Only"});
}

TEST_F(SyncTest, ChannelMetadataIsFixedWhateverTheEarlierFeedSays) {
  const auto path = directory_ / "other_channel.xml";
  veldcast::testing::write_file(
      path, "<rss><channel><title>Other</title><link>http://other.example</link>"
            "<language>de</language><description>Other show</description>"
            "<item><title>Old</title><link>" + kArchive + "/archives/show/1100/</link></item>"
            "</channel></rss>");
  FakeArchive archive({published_episode(1101, "Later", date_from_today(7))});
  SyncRun run = sync(FileHandle(std::fopen(path.c_str(), "r")));

  ASSERT_TRUE(run.channel.has_value());
  const Channel& channel = *run.channel;
  EXPECT_EQ(channel.title, "Ulvane Tarnwell");
  EXPECT_EQ(channel.link, kArchive);
  EXPECT_EQ(channel.image_url, CHANNEL_IMAGE_URL);
  EXPECT_EQ(channel.description, CHANNEL_DESCRIPTION);
  EXPECT_EQ(channel.language, "en-us");
  EXPECT_EQ(channel.category, "Music");
  EXPECT_EQ(channel.author, "Ulvane Tarnwell");
  EXPECT_EQ(channel.owner_email, OWNER_EMAIL);
  EXPECT_FALSE(channel.explicit_);
  EXPECT_EQ(titles(channel), std::vector<std::string>{"Old"});
}

TEST_F(SyncTest, AnUnreadableEarlierFeedFailsBeforeAnyRequest) {
  struct Case {
    Item last;
    std::string debug;
  };
  Item bad_date = earlier_item("Bad date", kArchive + "/archives/show/1100/");
  const Case cases[] = {
      {earlier_item("Too large", kArchive + "/archives/show/4294967296/"),
       R"(ParseIntError("number too large to fit in target type"))"},
      {earlier_item("Arabic-Indic", kArchive + "/archives/show/\u0661\u0662/"),
       R"(ParseIntError("invalid digit found in string"))"},
  };
  FakeArchive archive({published_episode(1101, "New", "2021-11-06")});
  for (const Case& c : cases) {
    SyncRun run = sync(earlier_feed({c.last}));
    ASSERT_FALSE(run.channel.has_value());
    EXPECT_EQ(run.channel.error().debug(), c.debug);
  }

  const auto path = directory_ / "bad_date.xml";
  veldcast::testing::write_file(
      path, "<rss><channel><item><title>T</title><pubDate>someday</pubDate></item></channel></rss>");
  SyncRun run = sync(FileHandle(std::fopen(path.c_str(), "r")));
  ASSERT_FALSE(run.channel.has_value());
  EXPECT_EQ(run.channel.error().debug(), R"(ParseError("input contains invalid characters"))");

  EXPECT_TRUE(archive.requested_paths().empty());
}

// An earlier feed that the reader cannot take to its end fails the sync after
// the reader's ERROR line: the feed written next would lack what lies beyond
// the fault. An empty file is no feed at all and only gets the ERROR line.
TEST_F(SyncTest, ADamagedEarlierFeedFailsBeforeAnyRequest) {
  std::vector<Item> earlier;
  for (int episode = 1098; episode < 1104; ++episode) {
    const std::string link = kArchive + "/archives/show/" + std::to_string(episode) + "/";
    earlier.push_back(earlier_item("Episode " + std::to_string(episode) + " (hour 1)", link));
    earlier.push_back(earlier_item("Episode " + std::to_string(episode) + " (hour 2)", link));
  }
  const auto whole = render_feed(make_channel(earlier));
  ASSERT_TRUE(whole.has_value());
  const std::size_t seventh_title = whole->find("<title>Episode 1101 (hour 1)") + 7;
  const auto damaged = [&](std::size_t at, const std::string& inserted) {
    return whole->substr(0, at) + inserted + whole->substr(at);
  };
  struct Case {
    const char* name;
    std::string document;
    std::string reader_error;  // empty: as the reader words it
  };
  const Case cases[] = {
      {"byte that is not UTF-8", damaged(seventh_title, "\xe9"), ""},
      {"NUL", damaged(seventh_title, std::string(1, '\0')), ""},
      {"undefined entity", damaged(seventh_title, "&nbsp;"), ""},
      {"cut short", whole->substr(0, whole->size() / 2), ""},
      {"entity declared in a DTD",
       "<!DOCTYPE rss [<!ENTITY show \"Tarnwell\">]>" + whole->substr(whole->find("<rss")), ""},
      {"whitespace only", "\n", "2:1 Unexpected end of stream: no root element found"},
      {"small", "<rss><item><title>T</title><link>A &nbsp; B</link></item></rss>", "1:36 undefined entity"},
  };
  FakeArchive archive({published_episode(1104, "New", "2021-11-06")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = directory_ / "damaged.xml";
    veldcast::testing::write_file(path, c.document);
    SyncRun run = sync(FileHandle(std::fopen(path.c_str(), "r")));
    ASSERT_FALSE(run.channel.has_value());

    const std::vector<std::string> errors = messages_at(run.log, "ERROR");
    ASSERT_EQ(errors.size(), 1u);
    if (!c.reader_error.empty()) {
      EXPECT_EQ(errors.front(), c.reader_error);
    }
    EXPECT_EQ(run.channel.error().debug(),
              "DamagedFeedError { details: \"The earlier feed could not be read whole (" + errors.front() +
                  ") and was left as it was; move it away to start a new feed\" }");
  }
  EXPECT_TRUE(archive.requested_paths().empty());
}

// Only a last item whose link names no episode stops the run; a feed that
// holds no item at all has nothing to repeat and starts from the beginning.
TEST_F(SyncTest, AnEarlierFeedWithoutItemsStartsAfter1097) {
  const auto path = directory_ / "no_items.xml";
  veldcast::testing::write_file(path, "<rss><channel><title>Ulvane Tarnwell</title></channel></rss>");
  FakeArchive archive({published_episode(1098, "First", date_from_today(7))});
  SyncRun run = sync(FileHandle(std::fopen(path.c_str(), "r")));
  ASSERT_TRUE(run.channel.has_value()) << run.channel.error().debug();
  EXPECT_TRUE(run.channel->items.empty());
  EXPECT_EQ(archive.requested_paths(), std::vector<std::string>{"/archives/show_data/1098"});
}

TEST_F(SyncTest, AnEmptyEarlierFeedOnlyGetsTheReadersErrorLine) {
  const auto empty_file = directory_ / "empty.xml";
  veldcast::testing::write_file(empty_file, "");
  for (const std::string& path : {empty_file.string(), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    FakeArchive archive({published_episode(1098, "First", "2021-11-06")});
    SyncRun run = sync(FileHandle(std::fopen(path.c_str(), "r")));
    ASSERT_TRUE(run.channel.has_value()) << run.channel.error().debug();
    EXPECT_EQ(titles(*run.channel), (std::vector<std::string>{"First (hour 1)", "First (hour 2)"}));
    ASSERT_GE(run.log.size(), 2u);
    EXPECT_EQ(run.log[0], "ERROR - 1:1 Unexpected end of stream: no root element found");
    EXPECT_EQ(run.log[1], "DEBUG - Using 1097 as last episode synced");
  }
}

// An archive that answers a number it does not have with its latest record
// would be walked without end: a record whose two MP3 addresses are those of
// the last two items ends the walk before anything is requested for it.
TEST_F(SyncTest, ARecordThatRepeatsTheLastEpisodeEndsTheWalk) {
  const std::string repeated = R"(RepeatedEpisodeError { details: "The archive repeated the previous episode" })";
  const std::string media = "http://media.tarnwell.example/media/";
  struct Case {
    const char* name;
    std::vector<Item> earlier;
    std::vector<std::string> entries;
    std::vector<std::string> titles;
    std::string ended_on;
    bool repeated;
    Ended end = Ended::kCaughtUp;
  };
  Item hour_one = earlier_item("Old (hour 1)", kArchive + "/archives/show/1099/");
  Item hour_two = earlier_item("Old (hour 2)", kArchive + "/archives/show/1099/");
  hour_one.enclosure.url = media + "1099-1.mp3";
  hour_two.enclosure.url = media + "1099-2.mp3";
  Item only_first_kept = hour_two;
  only_first_kept.enclosure.url = media + "other.mp3";
  const std::string moved_to_1099 = R"("redirect": "/archives/show_data/1099")";
  const Case cases[] = {
      {"walked this run", {},
       {published_episode(1098, "A", "2021-11-06"), published_episode(1099, "B", "2021-11-13"),
        episode_entry(1100, "C", "2021-11-20", moved_to_1099)},
       {"A (hour 1)", "A (hour 2)", "B (hour 1)", "B (hour 2)"}, "1100", true},
      {"from the earlier feed", {hour_one, hour_two},
       {published_episode(1099, "B", "2021-11-13"), episode_entry(1100, "C", "2021-11-20", moved_to_1099)},
       {"Old (hour 1)", "Old (hour 2)"}, "1100", true},
      // Not a repeat, but the record of 1099 answers for 1100: its link names
      // another episode, so it is not taken either.
      {"one address only", {hour_one, only_first_kept},
       {published_episode(1099, "B", "2021-11-13"), episode_entry(1100, "C", "2021-11-20", moved_to_1099)},
       {"Old (hour 1)", "Old (hour 2)"}, "1100", false, Ended::kRecordLinkNamesNoEpisode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeArchive archive(c.entries);
    SyncRun run = sync(c.earlier.empty() ? nullptr : earlier_feed(c.earlier));
    ASSERT_TRUE(run.channel.has_value());
    EXPECT_EQ(titles(*run.channel), c.titles);
    const std::string warning = "WARN - Got an error trying to get episode data (ep#" + c.ended_on + "): ";
    ASSERT_FALSE(run.log.empty());
    EXPECT_TRUE(run.log.back().starts_with(warning)) << run.log.back();
    EXPECT_EQ(run.log.back() == warning + repeated, c.repeated) << run.log.back();
    EXPECT_EQ(run.walk_end.kind, c.end);
    const std::vector<std::string> paths = archive.requested_paths();
    EXPECT_TRUE(paths.back().starts_with("/archives/show_data/")) << "no size probe after the record";
  }
}

// A record whose link would not give the next run its resume point (a changed
// link format, an empty link, another episode's number) is never added: the
// walk ends at it before its sizes are probed, keeping what came before.
TEST_F(SyncTest, ARecordWhoseLinkNamesNoEpisodeEndsTheWalkBeforeItsProbes) {
  const std::string details = "The record's link does not name the episode asked for, so a feed "
                              "holding it could not be resumed";
  struct Case {
    const char* name;
    std::string link;
  };
  const Case cases[] = {
      {"no final slash", "/archives/show/1099"},
      {"trailing space", "/archives/show/1099/ "},
      {"line feed inside", "/archives/show/\n1099/"},
      {"empty link", ""},
      {"the next episode's number", "/archives/show/1100/"},
      {"an earlier episode's number", "/archives/show/1098/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeArchive archive({published_episode(1098, "First", "2021-11-06"),
                         veldcast::testing::episode_with_link(1099, "2021-11-13", c.link),
                         published_episode(1100, "Third", "2021-11-20")});
    SyncRun run = sync();
    ASSERT_TRUE(run.channel.has_value()) << run.channel.error().debug();
    EXPECT_EQ(titles(*run.channel), (std::vector<std::string>{"First (hour 1)", "First (hour 2)"}));
    EXPECT_EQ(archive.requested_paths().back(), "/archives/show_data/1099");
    ASSERT_FALSE(run.log.empty());
    EXPECT_EQ(run.log.back(), "WARN - Got an error trying to get episode data (ep#1099): "
                              "EpisodeLinkError { episode: 1099, link: " +
                                  quote_literal(kArchive + c.link) + ", details: \"" + details + "\" }");
    EXPECT_EQ(run.walk_end.kind, Ended::kRecordLinkNamesNoEpisode);
    EXPECT_EQ(run.walk_end.episode, 1099u);
  }
}

}  // namespace
}  // namespace veldcast::tarnwell
