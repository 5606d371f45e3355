/*
 * Runs walk_archive against an archive held in memory and compares the items, the requests in
 * order, the log lines and the WalkEnd that result. The helpers at the top build records together
 * with the exact request and log texts expected for them, so a test names an episode number and a
 * title and gets matching strings. The fixture sets up logging and the stop request state around
 * each test, and its walk method captures the log of one run. Two tests go through tables of
 * cases, for how a walk ends and where a stop takes effect; the others check the fields of new
 * items and the calls to an observer.
 */
#include "tarnwell/walk_archive.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/stop_request.h"
#include "support/archive_in_memory.h"
#include "support/item_fields.h"
#include "support/log_capture.h"

namespace veldcast::tarnwell {
namespace {

using Ended = WalkEnd::Kind;
using veldcast::testing::ArchiveInMemory;

// Defined ahead of kArchive, which is computed from it: constants in one source file are
// initialised from top to bottom.
const ArchiveSite kSite = ArchiveSite::built_in();
const std::string kArchive = kSite.base_address();
const std::string kMedia = "http://media.tarnwell.example/media/";
constexpr std::int64_t kNovember6th2021 = 1636156800;
constexpr std::int64_t kJanuary1st2100 = 4102444800;

// The record of a published episode as the archive writes it.
TarnwellData episode(std::uint32_t number, const std::string& title,
                     std::int64_t date = kNovember6th2021) {
  // The number goes into the link and both file names, so the record passes the link check and its
  // size requests can be told from those of other episodes: 1098 gives "/archives/show/1098/" and
  // files ending in "1098-1.mp3" and "1098-2.mp3". The link has no host; the expected items carry
  // kArchive in front of it.
  const std::string n = std::to_string(number);
  return TarnwellData{1, title, date, "/archives/show/" + n + "/", kMedia + n + "-1.mp3",
                      kMedia + n + "-2.mp3", "https://images.tarnwell.example/" + n + ".jpg",
                      "About " + title};
}

// Takes the record by value, so it changes and returns a copy that is valid in everything but its
// link.
TarnwellData with_link(TarnwellData record, const std::string& link) {
  record.link = link;
  return record;
}

// The items that an earlier run made of `record`, as far as the walk looks at them.
std::vector<Item> items_of(const TarnwellData& record) {
  // The date is 0, the size 1, and image and description are empty. A repeat of the earlier feed's
  // last episode must still be recognised from such items, so that check cannot depend on these
  // fields.
  return {Item{record.abs_file, record.title + " (hour 1)", 0, kArchive + record.link, "",
               Enclosure{record.abs_file, 1}, ""},
          Item{record.abs_file_next, record.title + " (hour 2)", 0, kArchive + record.link, "",
               Enclosure{record.abs_file_next, 1}, ""}};
}

// Spelled exactly like an entry in the archive's `asked` list, and also used to pick the request
// at which a stop arrives.
std::string record_asked(std::uint32_t number) { return "record " + std::to_string(number); }

// The order matters because the lists are compared as a whole: the record first, then the size of
// the first hour, then that of the second.
std::vector<std::string> record_and_sizes_asked(std::uint32_t number) {
  const std::string n = std::to_string(number);
  return {"record " + n, "size " + kMedia + n + "-1.mp3", "size " + kMedia + n + "-2.mp3"};
}

// The record is fetched below show_data, while the link inside it points below show.
std::string querying(std::uint32_t number) {
  return "DEBUG - Querying " + kArchive + "/archives/show_data/" + std::to_string(number);
}

// One published episode gives two log lines, one per hour, in the order in which its items are
// appended.
std::vector<std::string> added(const std::string& title) {
  return {"INFO - New episode " + title + " (hour 1)", "INFO - New episode " + title + " (hour 2)"};
}

// The WARN line carries the error's debug text, not its display text, so expected values must be
// written in that form.
std::string walk_ended(std::uint32_t number, const std::string& debug) {
  return "WARN - Got an error trying to get episode data (ep#" + std::to_string(number) + "): " + debug;
}

// T is deduced from the parts that already are vectors, as a part in bare braces such as
// {querying(1098)} gives no type. At least one part of a call must therefore be a real vector,
// like the result of added().
template <typename T>
std::vector<T> joined(std::initializer_list<std::vector<T>> parts) {
  std::vector<T> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Keeps order and duplicates, so comparing titles also checks how many items there are and where
// they stand.
std::vector<std::string> titles(const std::vector<Item>& items) {
  std::vector<std::string> result;
  for (const Item& item : items) result.push_back(item.title);
  return result;
}

class WalkArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected logs contain DEBUG lines, so logging must let these through before a walk
    // starts.
    init_logging(3, false);
    accept_stop_requests();
  }
  void TearDown() override {
    init_logging(0, true);
    // Accepting anew forgets a request that a test took.
    accept_stop_requests();
    // Has to follow the accepting call: the other way round, requests would still be accepted when
    // the next test in this process begins.
    refuse_stop_requests();
  }

  // Walks `archive` after `last_synced` onto `items`; the log lines as "LEVEL - message".
  static std::vector<std::string> walk(Archive& archive, std::uint32_t last_synced, std::vector<Item>& items,
                                       WalkEnd& end) {
    ::testing::internal::CaptureStderr();
    // Runs between the start and the end of the capture, so the returned lines are those of this
    // walk alone. The WalkEnd goes out through `end` because the return value is the log.
    end = walk_archive(archive, kSite, last_synced, items);
    return veldcast::testing::log_lines(::testing::internal::GetCapturedStderr());
  }
};

// Where a record is turned down, for its date, its link or as a repeat, the expected requests stop
// at that record: it is checked before any size is asked for, and nothing of it reaches the items.
TEST_F(WalkArchiveTest, AddsEachPublishedEpisodeUntilTheFirstItCannotTake) {
  // Expected wherever the archive has no record for a number, and also for the refused answer
  // below.
  const std::string not_a_record = R"(Error(Json(Error("expected value", line: 1, column: 1))))";
  const std::string future = R"(FutureEpisodeError { details: "Found an unpublished episode" })";
  const std::string repeated = R"(RepeatedEpisodeError { details: "The archive repeated the previous episode" })";
  // The episode is fixed at 1098, so this fits only cases that fail on that number. The link is
  // reported with the archive's address in front, so an empty link shows as the bare address.
  const auto link_error = [](const std::string& link) {
    return "EpisodeLinkError { episode: 1098, link: " + quote_literal(kArchive + link) +
           ", details: \"The record's link does not name the episode asked for, so a feed holding it "
           "could not be resumed\" }";
  };
  const Error unreachable = Error::http(HttpErrorKind::kConnect, "Could not connect to server");
  // Wraps the same decode error that a missing record gives. The WARN line shows only the inner
  // error, so the log is the same in both cases and the kind of end alone tells a refusal from
  // having caught up.
  const Error refused = Error::refused_record(503, Error::record_decode("expected value", 1, 1));

  struct Case {
    const char* name;
    // The walk begins at the number behind this one: 1097 makes it ask for 1098 first, unless that
    // number is one it steps over.
    std::uint32_t last_synced;
    std::vector<Item> earlier;
    // A number without an entry is answered with a decode error, which is how most walks here come
    // to their end.
    std::map<std::uint32_t, std::expected<TarnwellData, Error>> records;
    std::vector<std::string> titles;  // of all items afterwards
    std::vector<std::string> asked;
    std::vector<std::string> log;
    Ended end;
    // The number that was being asked for when the walk ended, or 0 when the numbers ran out:
    // after 4294967295 there is no next 32-bit number, so no request is made.
    std::uint32_t ended_on;
  };
  // The numbers 155 and 1242 are never asked for, whether they come first or in mid-walk: from 153
  // the requests go 154, 156, 157, and from 1240 they go 1241, 1243. A link must name the very
  // number asked for, so "/archives/show/1099/" in the answer for 1098 ends the walk although it
  // names an episode.
  const Case cases[] = {
      {"from the first episode to one the archive lacks", 1097, {},
       {{1098, episode(1098, "A")}, {1099, episode(1099, "B")}},
       {"A (hour 1)", "A (hour 2)", "B (hour 1)", "B (hour 2)"},
       joined({record_and_sizes_asked(1098), record_and_sizes_asked(1099), {record_asked(1100)}}),
       joined({{querying(1098)}, added("A"), {querying(1099)}, added("B"), {querying(1100)},
               {walk_ended(1100, not_a_record)}}),
       Ended::kCaughtUp, 1100},
      {"after 154 comes 156", 154, {}, {}, {}, {record_asked(156)},
       {querying(156), walk_ended(156, not_a_record)}, Ended::kCaughtUp, 156},
      {"after 1241 comes 1243", 1241, {}, {}, {}, {record_asked(1243)},
       {querying(1243), walk_ended(1243, not_a_record)}, Ended::kCaughtUp, 1243},
      {"155 stepped over in the walk", 153, {}, {{154, episode(154, "A")}, {156, episode(156, "B")}},
       {"A (hour 1)", "A (hour 2)", "B (hour 1)", "B (hour 2)"},
       joined({record_and_sizes_asked(154), record_and_sizes_asked(156), {record_asked(157)}}),
       joined({{querying(154)}, added("A"), {querying(156)}, added("B"), {querying(157)},
               {walk_ended(157, not_a_record)}}),
       Ended::kCaughtUp, 157},
      {"1242 stepped over in the walk", 1240, {}, {{1241, episode(1241, "A")}},
       {"A (hour 1)", "A (hour 2)"}, joined({record_and_sizes_asked(1241), {record_asked(1243)}}),
       joined({{querying(1241)}, added("A"), {querying(1243)}, {walk_ended(1243, not_a_record)}}),
       Ended::kCaughtUp, 1243},
      // The numbers run out: the walk ends rather than wrap around to 0.
      {"after the last number there is", UINT32_MAX, {}, {}, {}, {}, {}, Ended::kCaughtUp, 0},
      {"the last number there is, published", UINT32_MAX - 1, {}, {{UINT32_MAX, episode(UINT32_MAX, "Z")}},
       {"Z (hour 1)", "Z (hour 2)"}, record_and_sizes_asked(UINT32_MAX),
       joined({{querying(UINT32_MAX)}, added("Z")}), Ended::kCaughtUp, 0},
      {"dated in the future", 1097, {}, {{1098, episode(1098, "A", kJanuary1st2100)}}, {},
       {record_asked(1098)},
       {querying(1098),
        "DEBUG - Found an unpublished/future episode at " + kArchive +
            "/archives/show_data/1098 for 2100-01-01 00:00:00 UTC",
        walk_ended(1098, future)},
       Ended::kCaughtUp, 1098},
      {"archive unreachable", 1097, {}, {{1098, std::unexpected(unreachable)}}, {}, {record_asked(1098)},
       {querying(1098), walk_ended(1098, unreachable.debug())}, Ended::kArchiveUnreachable, 1098},
      {"archive refused", 1097, {}, {{1098, std::unexpected(refused)}}, {}, {record_asked(1098)},
       {querying(1098), walk_ended(1098, not_a_record)}, Ended::kArchiveRefused, 1098},
      // An archive that answers a number it lacks with its latest record.
      {"repeats the episode walked before", 1097, {},
       {{1098, episode(1098, "A")}, {1099, episode(1098, "A")}}, {"A (hour 1)", "A (hour 2)"},
       joined({record_and_sizes_asked(1098), {record_asked(1099)}}),
       joined({{querying(1098)}, added("A"), {querying(1099)}, {walk_ended(1099, repeated)}}),
       Ended::kCaughtUp, 1099},
      {"repeats the earlier feed's last episode", 1097, items_of(episode(1097, "Old")),
       {{1098, episode(1097, "Old")}}, {"Old (hour 1)", "Old (hour 2)"}, {record_asked(1098)},
       {querying(1098), walk_ended(1098, repeated)}, Ended::kCaughtUp, 1098},
      {"a link that names no episode", 1097, {}, {{1098, with_link(episode(1098, "A"), "/archives/show/")}}, {},
       {record_asked(1098)}, {querying(1098), walk_ended(1098, link_error("/archives/show/"))},
       Ended::kRecordLinkNamesNoEpisode, 1098},
      {"an empty link", 1097, {}, {{1098, with_link(episode(1098, "A"), "")}}, {}, {record_asked(1098)},
       {querying(1098), walk_ended(1098, link_error(""))}, Ended::kRecordLinkNamesNoEpisode, 1098},
      {"a link to another episode", 1097, {}, {{1098, with_link(episode(1098, "A"), "/archives/show/1099/")}},
       {}, {record_asked(1098)}, {querying(1098), walk_ended(1098, link_error("/archives/show/1099/"))},
       Ended::kRecordLinkNamesNoEpisode, 1098},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so that `asked` starts out empty.
    ArchiveInMemory archive;
    archive.records = c.records;
    // A copy, since the walk appends to the list and the table is const.
    std::vector<Item> items = c.earlier;
    WalkEnd end;
    const std::vector<std::string> log = walk(archive, c.last_synced, items, end);

    EXPECT_EQ(titles(items), c.titles);
    EXPECT_EQ(archive.asked, c.asked);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(end.kind, c.end);
    EXPECT_EQ(end.episode, c.ended_on);
  }
}

// A stop ends the walk before the next request, or at a request that it cut
// short, with no WARN line; an episode is kept only with both of its sizes
// asked, and one whose probes a stop came between or cut short is dropped.
TEST_F(WalkArchiveTest, AStopEndsTheWalkAndKeepsOnlyWholeEpisodes) {
  const std::string size_1099_1 = "size " + kMedia + "1099-1.mp3";
  const std::string size_1099_2 = "size " + kMedia + "1099-2.mp3";
  // Takes the place of the WARN line when a stop, not an error, ends the walk.
  const std::string stopping_at_1099 = "DEBUG - Stopping the walk at episode 1099";
  struct Case {
    const char* name;
    // The request, written as in `asked`, at which the stop arrives.
    std::string stop_at;
    // True when the stop breaks off that request itself; false when the request is still answered
    // and the stop shows only afterwards.
    bool cuts_short;
    std::vector<std::string> titles;
    std::vector<std::string> asked;
    std::vector<std::string> log;
    // The episode that was dropped or not yet asked for, so nothing from this number on is in the
    // items.
    std::uint32_t ended_on;
    // Counts whole episodes, so it is half the number of titles.
    std::uint32_t added;
  };
  // For the record and the first probe, it makes no difference whether the request is cut short or
  // answered: 1099 is dropped either way. At the second probe it does. All six requests have been
  // made in both cases, but a probe cut short leaves 1 episode added and ends on 1099, while an
  // answered one keeps B, giving 2 added and an end on 1100.
  const Case cases[] = {
      {"during a record request", record_asked(1099), true, {"A (hour 1)", "A (hour 2)"},
       joined({record_and_sizes_asked(1098), {record_asked(1099)}}),
       joined({{querying(1098)}, added("A"), {querying(1099), stopping_at_1099}}), 1099, 1},
      {"after a record arrived", record_asked(1099), false, {"A (hour 1)", "A (hour 2)"},
       joined({record_and_sizes_asked(1098), {record_asked(1099)}}),
       joined({{querying(1098)}, added("A"), {querying(1099), stopping_at_1099}}), 1099, 1},
      {"during the first probe", size_1099_1, true, {"A (hour 1)", "A (hour 2)"},
       joined({record_and_sizes_asked(1098), {record_asked(1099), size_1099_1}}),
       joined({{querying(1098)}, added("A"), {querying(1099), stopping_at_1099}}), 1099, 1},
      {"between the probes", size_1099_1, false, {"A (hour 1)", "A (hour 2)"},
       joined({record_and_sizes_asked(1098), {record_asked(1099), size_1099_1}}),
       joined({{querying(1098)}, added("A"), {querying(1099), stopping_at_1099}}), 1099, 1},
      {"during the second probe", size_1099_2, true, {"A (hour 1)", "A (hour 2)"},
       joined({record_and_sizes_asked(1098), record_and_sizes_asked(1099)}),
       joined({{querying(1098)}, added("A"), {querying(1099), stopping_at_1099}}), 1099, 1},
      {"after the second probe answered", size_1099_2, false,
       {"A (hour 1)", "A (hour 2)", "B (hour 1)", "B (hour 2)"},
       joined({record_and_sizes_asked(1098), record_and_sizes_asked(1099)}),
       joined({{querying(1098)}, added("A"), {querying(1099)}, added("B"),
               {"DEBUG - Stopping the walk at episode 1100"}}),
       1100, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole table, and the stop taken in one case would otherwise still
    // stand and end the next walk before its first request.
    accept_stop_requests();
    ArchiveInMemory archive;
    // 1100 is published too, so a walk that ends there can only have been stopped; it has not run
    // out of records.
    archive.records = {{1098, episode(1098, "A")}, {1099, episode(1099, "B")}, {1100, episode(1100, "C")}};
    // Known sizes, so that a probe that answered tells apart from one cut short.
    for (const char* file : {"1098-1", "1098-2", "1099-1", "1099-2"}) archive.sizes.emplace(kMedia + file + ".mp3", 5);
    archive.stop_at = c.stop_at;
    archive.stop_cuts_short = c.cuts_short;
    std::vector<Item> items;
    WalkEnd end;
    const std::vector<std::string> log = walk(archive, 1097, items, end);

    EXPECT_EQ(titles(items), c.titles);
    EXPECT_EQ(archive.asked, c.asked);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(end.kind, Ended::kStopped);
    EXPECT_FALSE(end.needs_attention());
    EXPECT_EQ(end.episode, c.ended_on);
    EXPECT_EQ(end.added, c.added);
  }
}

// Both items of a record, field by field, behind the items already there; a
// size the archive cannot tell is stored as 0.
TEST_F(WalkArchiveTest, MakesTheTwoHoursOfARecord) {
  ArchiveInMemory archive;
  TarnwellData record = episode(1098, "Blues & Gospel");
  archive.records.emplace(1098, record);
  // Only the first hour gets a size; the second is left unknown so that its 0 can be checked
  // below.
  archive.sizes.emplace(kMedia + "1098-1.mp3", 48000000);
  const std::vector<Item> earlier = items_of(episode(1097, "Old"));
  std::vector<Item> items = earlier;
  WalkEnd end;
  walk(archive, 1097, items, end);

  // Asserted, not just expected, because the lines below read items[0] to items[3].
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(titles({items[0], items[1]}), titles(earlier));
  const std::string link = kArchive + "/archives/show/1098/";
  const std::string image = "https://images.tarnwell.example/1098.jpg";
  // The record is dated 1636156800, midnight UTC. The first hour is expected 32400 seconds later,
  // at 1636189200 (09:00), and the second 3600 after that, at 1636192800. Link, image and
  // description are shared, while the file address serves as both the first field and the
  // enclosure's address.
  const Item expected[] = {
      {kMedia + "1098-1.mp3", "Blues & Gospel (hour 1)", 1636189200, link, image,
       Enclosure{kMedia + "1098-1.mp3", 48000000}, "About Blues & Gospel"},
      {kMedia + "1098-2.mp3", "Blues & Gospel (hour 2)", 1636192800, link, image,
       Enclosure{kMedia + "1098-2.mp3", 0}, "About Blues & Gospel"},
  };
  // The offset of 2 skips the earlier items, which stay in front.
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    veldcast::testing::expect_same_fields(items[2 + i], expected[i]);
  }
}

// An observer hears of each request before it is made and of each episode once
// both of its items are in the list, never of one hour alone.
TEST_F(WalkArchiveTest, TellsItsObserverOfEachRequestAndEachWholeEpisode) {
  // Notes the calls as text in one list, so their order relative to each other is checked as well.
  struct Transcript final : WalkObserver {
    explicit Transcript(ArchiveInMemory& followed) : archive(followed) {}
    void asking_for(std::uint32_t episode, std::uint32_t added) override {
      // The count of requests made so far shows that the call comes before the request: it is
      // still 0 when 1098 is announced.
      heard.push_back("asking for " + std::to_string(episode) + " after " + std::to_string(added) +
                      " (" + std::to_string(archive.asked.size()) + " asked)");
    }
    void episode_added(const std::vector<Item>& items, std::uint32_t added) override {
      heard.push_back("added " + std::to_string(added) + ", last " + items.back().title + " of " +
                      std::to_string(items.size()));
    }
    // A reference, so the count is read live during the walk; the archive has to outlive the
    // observer.
    ArchiveInMemory& archive;
    std::vector<std::string> heard;
  };
  ArchiveInMemory archive;
  archive.records.emplace(1098, episode(1098, "A"));
  archive.records.emplace(1099, episode(1099, "B"));
  std::vector<Item> items = items_of(episode(1097, "Old"));
  Transcript observer(archive);
  // Called directly, as the fixture's walk method passes no observer.
  walk_archive(archive, kSite, 1097, items, &observer);

  // An episode takes three requests, one record and two sizes, so the count goes 0, 3, 6; the size
  // requests are not announced. The list grows from the 2 old items to 4 and then 6. 1100 is
  // announced but has no record, so no "added" follows it.
  EXPECT_EQ(observer.heard, (std::vector<std::string>{
                                "asking for 1098 after 0 (0 asked)",
                                "added 1, last A (hour 2) of 4",
                                "asking for 1099 after 1 (3 asked)",
                                "added 2, last B (hour 2) of 6",
                                "asking for 1100 after 2 (6 asked)",
                            }));
}

}  // namespace
}  // namespace veldcast::tarnwell
