/*
 * Runs the whole sync against an archive held in memory and checks the channel, the requests, the
 * log and the reason the walk ended. sync_channel reads the earlier feed, takes the resume point
 * from its last item, has the maker produce the archive and then asks for one record after another
 * until one ends the walk. The fixture supplies earlier feeds through a temporary file, captures
 * stderr around the call and returns the results together. Because the archive notes what it is
 * asked, the tests can also show which requests were not made.
 */
#include "tarnwell/sync.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/date_pattern.h"
#include "base/logging.h"
#include "base/wall_clock.h"
#include "rss/render_feed.h"
#include "settings.h"
#include "support/archive_in_memory.h"
#include "support/item_fields.h"
#include "support/log_capture.h"
#include "support/run_program.h"
#include "tarnwell/channel_metadata.h"

namespace veldcast::tarnwell {
namespace {

using veldcast::testing::ArchiveInMemory;
using veldcast::testing::log_lines;
using veldcast::testing::messages_at;
using veldcast::testing::TemporaryDirectory;
using Ended = WalkEnd::Kind;

const ArchiveSite kSite = ArchiveSite::built_in();
const std::string kArchive = kSite.base_address();
const std::string kMedia = "http://media.tarnwell.example/media/";
const std::string kFutureDetails = R"(FutureEpisodeError { details: "Found an unpublished episode" })";
// 18937 whole days after the epoch, so midnight UTC; the publication times expected below are
// offsets from it.
constexpr std::int64_t kNovember6th2021 = 1636156800;

// The Unix time of 00:00:00 UTC of the day `days_from_today` days from today.
std::int64_t day_from_today(int days_from_today) {
  constexpr std::int64_t kDay = 86400;
  // The integer division drops the time of day before the days are added: 1636189200 / 86400 is
  // 18937, and one day on gives 18938 * 86400 = 1636243200.
  return (unix_seconds_now() / kDay + days_from_today) * kDay;
}

// The record of a published episode as the archive writes it.
TarnwellData episode(std::uint32_t number, const std::string& title, std::int64_t date = kNovember6th2021) {
  const std::string n = std::to_string(number);
  // The link is only a path, as in the archive's records; the sync puts the site's base address in
  // front of it.
  return TarnwellData{1, title, date, "/archives/show/" + n + "/", kMedia + n + "-1.mp3",
                      kMedia + n + "-2.mp3", "https://images.tarnwell.example/" + n + ".jpg",
                      "About " + title};
}

// An archive that holds `records`, each under its own number.
ArchiveInMemory archive_of(const std::vector<std::pair<std::uint32_t, TarnwellData>>& records) {
  ArchiveInMemory archive;
  // The key is the number the archive is asked for, and nothing ties it to the record's own link.
  // A test can therefore file the record of 1099 under 1100 to imitate an archive that answers
  // with another episode.
  for (const auto& [number, record] : records) archive.records.emplace(number, record);
  return archive;
}

// What one call of sync_channel left behind. walk_end has a meaning only when channel holds a
// value; after a failure it is default-constructed.
struct SyncRun {
  std::expected<Channel, Error> channel;
  WalkEnd walk_end;
  std::vector<std::string> log;  // "LEVEL - message"
};

class SyncTest : public ::testing::Test {
 protected:
  // Several tests compare DEBUG lines or the last line of the log, so that level has to be on
  // before the sync starts.
  void SetUp() override { init_logging(3, false); }
  void TearDown() override { init_logging(0, true); }

  // Runs one sync and gathers its result and log. A null earlier_feed stands for a run without an
  // earlier feed; otherwise the handle is handed over to sync_channel.
  static SyncRun sync(const ArchiveMaker& make_archive, FileHandle earlier_feed = nullptr) {
    ::testing::internal::CaptureStderr();
    auto synced = sync_channel(kSite, std::move(earlier_feed), make_archive);
    // The capture ends before the result is looked at, so it is closed on the failure path too.
    // GoogleTest allows only one stderr capture at a time, and one left open would break the next
    // call.
    std::vector<std::string> log = log_lines(::testing::internal::GetCapturedStderr());
    if (!synced) return {std::unexpected(std::move(synced.error())), {}, std::move(log)};
    return {std::move(synced->channel), std::move(synced->walk_end), std::move(log)};
  }

  // An earlier feed as the program writes it, holding `items`.
  FileHandle earlier_feed(std::vector<Item> items) {
    auto document = render_feed(make_channel(kSite, std::move(items)));
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a handle. If rendering fails, the file is written empty and the test is already
    // marked as failed.
    EXPECT_TRUE(document.has_value());
    // file_holding uses the same name, so each call overwrites the previous feed. A test that
    // loops over cases therefore has to finish one sync before it makes the next file.
    const auto path = directory_ / "earlier.xml";
    veldcast::testing::write_file(path, document.value_or(""));
    return FileHandle(std::fopen(path.c_str(), "r"));
  }

  // Takes the text as it is, without render_feed, so that a test can offer documents the program
  // would not write itself, such as damaged ones.
  FileHandle file_holding(const std::string& text) {
    const auto path = directory_ / "earlier.xml";
    veldcast::testing::write_file(path, text);
    return FileHandle(std::fopen(path.c_str(), "r"));
  }

  // Only the title and link vary. The fixed date, addresses and length differ from those that
  // episode() produces, so an earlier item cannot be mistaken for a new one.
  static Item earlier_item(const std::string& title, const std::string& link) {
    return Item{"http://media.tarnwell.example/old.mp3", title, 1600000000, link,
                "https://images.tarnwell.example/old.jpg",
                Enclosure{"http://media.tarnwell.example/old.mp3", 123}, "Old episode"};
  }

  // GoogleTest makes a new fixture object for each test, so no earlier feed is carried from one
  // test to another.
  TemporaryDirectory directory_;
};

// Keeps the channel's order, so that comparing the result checks the sequence of the items as well
// as their presence.
std::vector<std::string> titles(const Channel& channel) {
  std::vector<std::string> result;
  for (const Item& item : channel.items) result.push_back(item.title);
  return result;
}

TEST_F(SyncTest, WithoutEarlierFeedWalksFrom1098ToTheFirstUnpublishedEpisode) {
  const std::string tomorrow = format_date_pattern(day_from_today(1), "%Y-%m-%d");
  // 1098 is published and yields two items; 1099 is dated tomorrow, so it ends the walk and yields
  // none.
  ArchiveInMemory archive =
      archive_of({{1098, episode(1098, "Blues & Gospel")}, {1099, episode(1099, "Next Week", day_from_today(1))}});
  archive.sizes = {{kMedia + "1098-1.mp3", 48000000}, {kMedia + "1098-2.mp3", 47000000}};
  SyncRun run = sync(archive.lend());

  ASSERT_TRUE(run.channel.has_value()) << run.channel.error().debug();
  const Channel& channel = *run.channel;
  ASSERT_EQ(channel.items.size(), 2u);
  const std::string mp3 = kMedia + "1098-";
  // Each record becomes one item per MP3 file, with the file's address as guid. The hours are
  // dated 09:00 and 10:00 UTC of the record's day: 1636156800 + 32400 = 1636189200, and 3600 more
  // for the second.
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

  // The order matters here: a record is followed by the probes of its two files before the next
  // record is requested. Nothing is probed for 1099, as its date already rules it out.
  EXPECT_EQ(archive.asked, (std::vector<std::string>{"record 1098", "size " + mp3 + "1.mp3",
                                                     "size " + mp3 + "2.mp3", "record 1099"}));
  // The whole log is compared, so one line more or less fails the test. The sizes are not among
  // the lines, since the HTTP archive logs those and the walk does not.
  EXPECT_EQ(run.log, (std::vector<std::string>{
                         "DEBUG - Using 1097 as last episode synced",
                         "DEBUG - Querying " + kArchive + "/archives/show_data/1098",
                         "INFO - New episode Blues & Gospel (hour 1)",
                         "INFO - New episode Blues & Gospel (hour 2)",
                         "DEBUG - Querying " + kArchive + "/archives/show_data/1099",
                         "DEBUG - Found an unpublished/future episode at " + kArchive +
                             "/archives/show_data/1099 for " + tomorrow + " 00:00:00 UTC",
                         "WARN - Got an error trying to get episode data (ep#1099): " + kFutureDetails,
                     }));
  EXPECT_EQ(run.walk_end.kind, Ended::kCaughtUp);
}

// The earlier feed's last link gives the walk its start.
TEST_F(SyncTest, NeverRequestsTheSkippedEpisodes) {
  struct Case {
    std::uint32_t last_synced;
    std::vector<std::uint32_t> published;
    std::vector<std::uint32_t> record_requests;
  };
  // The walk passes over 155 and 1242. After 154 the first request is for 156, and with 1241 and
  // 1243 published the requests are 1241, 1243 and 1244. The last request of each such case meets
  // a number without a record, which ends the walk.
  const Case cases[] = {
      {154, {}, {156}},
      {1241, {}, {1243}},
      {153, {154}, {154, 156}},
      {1240, {1241, 1243}, {1241, 1243, 1244}},
      // The last episode number there is: the walk ends rather than wrap around to 0.
      {4294967295u, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last_synced);
    ArchiveInMemory archive;
    for (std::uint32_t number : c.published) archive.records.emplace(number, episode(number, "T"));
    const std::string link = kArchive + "/archives/show/" + std::to_string(c.last_synced) + "/";
    SyncRun run = sync(archive.lend(), earlier_feed({earlier_item("Old", link)}));
    ASSERT_TRUE(run.channel.has_value()) << run.channel.error().debug();
    // One earlier item plus two for each published episode: the case with 1241 and 1243 must hold
    // 1 + 2 * 2 = 5 items.
    EXPECT_EQ(run.channel->items.size(), 1 + 2 * c.published.size());
    // The skipped numbers have no record in this archive, so asking for one would end the walk
    // there; the first case would then list 155 in place of 156.
    EXPECT_EQ(archive.records_asked(), c.record_requests);
  }
}

TEST_F(SyncTest, KeepsTheEarlierItemsInFrontUnchanged) {
  // The items are rendered to a file and read back, so the comparisons below cover the writer and
  // the reader as well as the sync. The last link names 1100, so the walk begins at 1101.
  const std::vector<Item> earlier{earlier_item("First", kArchive + "/archives/show/1099/"),
                                  earlier_item("Second", kArchive + "/archives/show/1100/")};
  ArchiveInMemory archive = archive_of({{1101, episode(1101, "New")}});
  SyncRun run = sync(archive.lend(), earlier_feed(earlier));

  ASSERT_TRUE(run.channel.has_value()) << run.channel.error().debug();
  // New items go behind the earlier ones in the order of their episodes. The next run depends on
  // this, as it takes its resume point from the last item alone.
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
  // 1101 is taken; 1102 has no record and ends the walk.
  EXPECT_EQ(archive.records_asked(), (std::vector<std::uint32_t>{1101, 1102}));
}

TEST_F(SyncTest, AFirstRecordInTheFutureLeavesExactlyTheEarlierItems) {
  ArchiveInMemory archive = archive_of({{1101, episode(1101, "Later", day_from_today(7))}});
  SyncRun run = sync(archive.lend(), earlier_feed({earlier_item("Only", kArchive + "/archives/show/1100/")}));
  ASSERT_TRUE(run.channel.has_value()) << run.channel.error().debug();
  // Neither hour of the future record may appear. An item added now would move the resume point
  // past 1101, and the episode would not be asked for once it is published.
  EXPECT_EQ(titles(*run.channel), std::vector<std::string>{"Only"});
  ASSERT_FALSE(run.log.empty());
  EXPECT_EQ(run.log.back(), "WARN - Got an error trying to get episode data (ep#1101): " + kFutureDetails);
}

TEST_F(SyncTest, ChannelMetadataIsFixedWhateverTheEarlierFeedSays) {
  ArchiveInMemory archive;
  // This feed contradicts the title, link, language and description of the channel. Only its item
  // is carried over; the channel's own fields come from make_channel's fixed values.
  SyncRun run = sync(archive.lend(),
                     file_holding("<rss><channel><title>Other</title><link>http://other.example</link>"
                                  "<language>de</language><description>Other show</description>"
                                  "<item><title>Old</title><link>" +
                                  kArchive + "/archives/show/1100/</link></item></channel></rss>"));

  ASSERT_TRUE(run.channel.has_value()) << run.channel.error().debug();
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

// An earlier feed whose resume point or dates cannot be read fails the sync
// before the archive is made: no request, no HTTP client.
TEST_F(SyncTest, AnUnreadableEarlierFeedFailsBeforeTheArchiveIsMade) {
  int archives_made = 0;
  // The return type is spelled out because make_unique gives a pointer to ArchiveInMemory, which
  // has to be converted to the expected of an Archive pointer that ArchiveMaker returns.
  const ArchiveMaker counting_maker = [&archives_made]() -> std::expected<std::unique_ptr<Archive>, Error> {
    ++archives_made;
    return std::make_unique<ArchiveInMemory>();
  };
  struct Case {
    const char* name;
    std::vector<Item> earlier;  // empty: the document below
    std::string document;
    std::string debug;
  };
  // The first two feeds are well-formed and fail when the last link's digits are converted; the
  // third already fails on its pubDate. document is used only where earlier is empty.
  const Case cases[] = {
      {"a number over 32 bits", {earlier_item("Too large", kArchive + "/archives/show/4294967296/")}, "",
       R"(ParseIntError("number too large to fit in target type"))"},
      {"digits that are not ASCII", {earlier_item("Arabic-Indic", kArchive + "/archives/show/\u0661\u0662/")}, "",
       R"(ParseIntError("invalid digit found in string"))"},
      {"a date that does not parse", {},
       "<rss><channel><item><title>T</title><pubDate>someday</pubDate></item></channel></rss>",
       R"(ParseError("input contains invalid characters"))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncRun run = sync(counting_maker, c.earlier.empty() ? file_holding(c.document) : earlier_feed(c.earlier));
    ASSERT_FALSE(run.channel.has_value());
    EXPECT_EQ(run.channel.error().debug(), c.debug);
  }
  // Checked once after the loop, so the count covers all the cases together.
  EXPECT_EQ(archives_made, 0);
}

// An archive that cannot be had (the HTTP client cannot be created) fails the
// sync with its error, after the earlier feed was read.
TEST_F(SyncTest, AnArchiveThatCannotBeMadeFailsTheSync) {
  const Error no_client = Error::http(HttpErrorKind::kBuilder, "Could not initialise the client");
  const ArchiveMaker failing_maker = [&no_client]() -> std::expected<std::unique_ptr<Archive>, Error> {
    return std::unexpected(no_client);
  };
  SyncRun run = sync(failing_maker, earlier_feed({earlier_item("Old", kArchive + "/archives/show/1100/")}));
  ASSERT_FALSE(run.channel.has_value());
  EXPECT_EQ(run.channel.error().debug(), no_client.debug());
  ASSERT_FALSE(run.log.empty());
  // The resume point is already logged when the maker fails, and no "Querying" line follows it.
  // This fixes the order: earlier feed, resume point, archive, first request.
  EXPECT_EQ(run.log.back(), "DEBUG - Using 1100 as last episode synced");
}

// An earlier feed that the reader cannot take to its end fails the sync after
// the reader's ERROR line: the feed written next would lack what lies beyond
// the fault. An empty file is no feed at all and only gets the ERROR line.
TEST_F(SyncTest, ADamagedEarlierFeedFailsBeforeAnyRequest) {
  std::vector<Item> earlier;
  // Six episodes from 1098 to 1103 with two items each, twelve items in all, so that damage in the
  // middle leaves readable items on both sides.
  for (int episode = 1098; episode < 1104; ++episode) {
    const std::string link = kArchive + "/archives/show/" + std::to_string(episode) + "/";
    earlier.push_back(earlier_item("Episode " + std::to_string(episode) + " (hour 1)", link));
    earlier.push_back(earlier_item("Episode " + std::to_string(episode) + " (hour 2)", link));
  }
  const auto whole = render_feed(make_channel(kSite, earlier));
  ASSERT_TRUE(whole.has_value());
  // 1101 (hour 1) is the seventh item, after the two each of 1098, 1099 and 1100. Adding 7, the
  // length of "<title>", places the damage inside the title's text. A sync that kept the six items
  // before it would resume after 1100 and lose the rest.
  const std::size_t seventh_title = whole->find("<title>Episode 1101 (hour 1)") + 7;
  // Inserts without removing anything, so the inserted bytes are the document's only fault.
  const auto damaged = [&](std::size_t at, const std::string& inserted) {
    return whole->substr(0, at) + inserted + whole->substr(at);
  };
  struct Case {
    const char* name;
    std::string document;
    std::string reader_error;  // empty: as the reader words it
  };
  // The NUL is built with a count because a string made from a literal would end before it. nbsp
  // is not among the entities XML predefines, hence undefined. The feed with a DTD is refused
  // although its items are intact. In the small document the ampersand is the 36th character of
  // the first line, which gives "1:36".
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
  // 1104 would be the next episode and is published, so a walk that began in spite of the damage
  // would find it and show up in asked. All the cases share this archive, and the check after the
  // loop covers them together.
  ArchiveInMemory archive = archive_of({{1104, episode(1104, "New")}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncRun run = sync(archive.lend(), file_holding(c.document));
    ASSERT_FALSE(run.channel.has_value());

    const std::vector<std::string> errors = messages_at(run.log, "ERROR");
    // An ASSERT, because front() on an empty vector is undefined.
    ASSERT_EQ(errors.size(), 1u);
    if (!c.reader_error.empty()) {
      EXPECT_EQ(errors.front(), c.reader_error);
    }
    // The error repeats the reader's own line, so the expected text is built from the logged one
    // and holds for the cases that leave the wording open.
    EXPECT_EQ(run.channel.error().debug(),
              "DamagedFeedError { details: \"The earlier feed could not be read whole (" + errors.front() +
                  ") and was left as it was; move it away to start a new feed\" }");
  }
  EXPECT_TRUE(archive.asked.empty());
}

// Only a last item whose link names no episode stops the run; a feed that
// holds no item at all has nothing to repeat and starts from the beginning.
TEST_F(SyncTest, AnEarlierFeedWithoutItemsStartsAfter1097) {
  // The record lies a week ahead, so the walk ends at its first request and the number asked for
  // shows where it started.
  ArchiveInMemory archive = archive_of({{1098, episode(1098, "First", day_from_today(7))}});
  SyncRun run = sync(archive.lend(), file_holding("<rss><channel><title>Ulvane Tarnwell</title></channel></rss>"));
  ASSERT_TRUE(run.channel.has_value()) << run.channel.error().debug();
  EXPECT_TRUE(run.channel->items.empty());
  EXPECT_EQ(archive.records_asked(), std::vector<std::uint32_t>{1098});
}

TEST_F(SyncTest, AnEmptyEarlierFeedOnlyGetsTheReadersErrorLine) {
  const auto empty_file = directory_ / "empty.xml";
  veldcast::testing::write_file(empty_file, "");
  // A file of zero bytes and /dev/null must behave alike: both give end of file at once. A file
  // with a single line feed, by contrast, is treated as damaged in the test above.
  for (const std::string& path : {empty_file.string(), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    ArchiveInMemory archive = archive_of({{1098, episode(1098, "First")}});
    SyncRun run = sync(archive.lend(), FileHandle(std::fopen(path.c_str(), "r")));
    ASSERT_TRUE(run.channel.has_value()) << run.channel.error().debug();
    EXPECT_EQ(titles(*run.channel), (std::vector<std::string>{"First (hour 1)", "First (hour 2)"}));
    ASSERT_GE(run.log.size(), 2u);
    // The reader's line comes first, since the feed is read before the resume point is chosen. The
    // sync then goes on as if there were no earlier feed and takes 1098.
    EXPECT_EQ(run.log[0], "ERROR - 1:1 Unexpected end of stream: no root element found");
    EXPECT_EQ(run.log[1], "DEBUG - Using 1097 as last episode synced");
  }
}

// An archive that answers a number it does not have with its latest record
// would be walked without end: a record whose two MP3 addresses are those of
// the last two items, here read back from the earlier feed, ends the walk
// before anything is requested for it.
TEST_F(SyncTest, ARecordThatRepeatsTheEarlierFeedsLastEpisodeEndsTheWalk) {
  const std::string repeated = R"(RepeatedEpisodeError { details: "The archive repeated the previous episode" })";
  struct Case {
    const char* name;
    std::string second_mp3;  // of the earlier feed's last item
    bool repeated;
    Ended end;
  };
  // The record given for 1100 has the addresses 1099-1.mp3 and 1099-2.mp3. In the first case both
  // equal those of the last two items, which counts as a repeat. In the second the last item has
  // other.mp3, so the check of the record's link decides.
  const Case cases[] = {
      {"both addresses", kMedia + "1099-2.mp3", true, Ended::kCaughtUp},
      // Not a repeat, but the record of 1099 answers for 1100: its link names
      // another episode, so it is not taken either.
      {"one address only", kMedia + "other.mp3", false, Ended::kRecordLinkNamesNoEpisode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Item hour_one = earlier_item("Old (hour 1)", kArchive + "/archives/show/1099/");
    Item hour_two = earlier_item("Old (hour 2)", kArchive + "/archives/show/1099/");
    // Only the enclosure addresses are changed; the guids still name old.mp3. The repeat is
    // recognised all the same, so the comparison goes by the enclosure.
    hour_one.enclosure.url = kMedia + "1099-1.mp3";
    hour_two.enclosure.url = c.second_mp3;
    ArchiveInMemory archive = archive_of({{1100, episode(1099, "B")}});
    SyncRun run = sync(archive.lend(), earlier_feed({hour_one, hour_two}));

    ASSERT_TRUE(run.channel.has_value()) << run.channel.error().debug();
    EXPECT_EQ(titles(*run.channel), (std::vector<std::string>{"Old (hour 1)", "Old (hour 2)"}));
    const std::string warning = "WARN - Got an error trying to get episode data (ep#1100): ";
    ASSERT_FALSE(run.log.empty());
    EXPECT_TRUE(run.log.back().starts_with(warning)) << run.log.back();
    // Comparing the equality with the flag tests both directions: the repeat must have exactly
    // this message, and the other case must not have it.
    EXPECT_EQ(run.log.back() == warning + repeated, c.repeated) << run.log.back();
    EXPECT_EQ(run.walk_end.kind, c.end);
    // The complete list of requests: neither a probe nor a request for 1101 may follow.
    EXPECT_EQ(archive.asked, std::vector<std::string>{"record 1100"}) << "no size probe after the record";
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
  // The first four links lack the episode form. The last two have it but name the wrong number: a
  // feed ending in the link of 1100 would resume at 1101 without asking for 1100, and one ending
  // in that of 1098 would ask for 1099 again and add it twice.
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
    TarnwellData second = episode(1099, "Second");
    second.link = c.link;
    // 1100 is published so that a walk which merely passed over the bad record would be noticed:
    // it would add the items of the third episode.
    ArchiveInMemory archive =
        archive_of({{1098, episode(1098, "First")}, {1099, second}, {1100, episode(1100, "Third")}});
    SyncRun run = sync(archive.lend());
    ASSERT_TRUE(run.channel.has_value()) << run.channel.error().debug();
    EXPECT_EQ(titles(*run.channel), (std::vector<std::string>{"First (hour 1)", "First (hour 2)"}));
    ASSERT_FALSE(archive.asked.empty());
    // The last request is the record itself, which shows that neither of its files was probed and
    // that 1100 was not asked for.
    EXPECT_EQ(archive.asked.back(), "record 1099");
    ASSERT_FALSE(run.log.empty());
    // The message shows the link with the base address in front, so an empty link appears as the
    // base alone. quote_literal provides the quotes and escapes, which the case with a line feed
    // inside needs.
    EXPECT_EQ(run.log.back(), "WARN - Got an error trying to get episode data (ep#1099): "
                              "EpisodeLinkError { episode: 1099, link: " +
                                  quote_literal(kArchive + c.link) + ", details: \"" + details + "\" }");
    EXPECT_EQ(run.walk_end.kind, Ended::kRecordLinkNamesNoEpisode);
    // The walk's end carries the number that was asked for, not the one in the link, so it is 1099
    // even where the link names 1100 or 1098.
    EXPECT_EQ(run.walk_end.episode, 1099u);
  }
}

}  // namespace
}  // namespace veldcast::tarnwell
