// The archive over HTTP, against the real archive server on 127.0.0.1: what
// its answers, as the HTTP client receives them, make of the walk.
#include "tarnwell/http_archive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/logging.h"
#include "support/archive_server.h"
#include "support/log_capture.h"
#include "support/scoped_environment.h"
#include "support/test_server.h"
#include "tarnwell/sync.h"

namespace veldcast::tarnwell {
namespace {

using veldcast::testing::ArchiveServer;
using veldcast::testing::date_from_today;
using veldcast::testing::episode_entry;
using veldcast::testing::log_lines;
using veldcast::testing::published_episode;
using veldcast::testing::ScopedEnvironment;
using veldcast::testing::unused_port;
using Ended = WalkEnd::Kind;

const ArchiveSite kSite = ArchiveSite::built_in();
const std::string kFutureDetails = R"(FutureEpisodeError { details: "Found an unpublished episode" })";

// Every http request of this process goes to `proxy`, whatever host it names:
// the built-in archive's, a media server's, or one on loopback (no_proxy,
// which the test servers set to 127.0.0.1, is removed meanwhile).
class ThroughProxy {
 public:
  explicit ThroughProxy(const std::string& proxy)
      : http_proxy_("http_proxy", proxy),
        no_proxy_("no_proxy", std::nullopt),
        upper_no_proxy_("NO_PROXY", std::nullopt) {}

 private:
  ScopedEnvironment http_proxy_;
  ScopedEnvironment no_proxy_;
  ScopedEnvironment upper_no_proxy_;
};

struct SyncRun {
  std::expected<Channel, Error> channel;
  WalkEnd walk_end;
  std::vector<std::string> log;  // "LEVEL - message"
};

// A sync without an earlier feed over the HTTP archive of the built-in site,
// as a run makes it.
SyncRun sync_over_http(const http::Limits& limits = {}) {
  init_logging(3, false);
  ::testing::internal::CaptureStderr();
  auto synced = sync_channel(kSite, nullptr, HttpArchive::maker(kSite, limits));
  std::vector<std::string> log = log_lines(::testing::internal::GetCapturedStderr());
  init_logging(0, true);
  if (!synced) return {std::unexpected(std::move(synced.error())), {}, std::move(log)};
  return {std::move(synced->channel), std::move(synced->walk_end), std::move(log)};
}

// The record requests go to the site's record addresses, and each MP3 file of
// a published record is probed once, its size logged.
TEST(HttpArchive, AsksForTheRecordsOfItsSiteAndProbesTheFiles) {
  ArchiveServer archive(
      {published_episode(1098, "One", "2021-11-06"), published_episode(1099, "Two", date_from_today(1))},
      R"("/media/1098-1.mp3": 48000000, "/media/1098-2.mp3": 47000000)");
  const ThroughProxy proxy(archive.proxy());
  SyncRun run = sync_over_http();

  ASSERT_TRUE(run.channel.has_value()) << run.channel.error().debug();
  ASSERT_EQ(run.channel->items.size(), 2u);
  EXPECT_EQ(run.channel->items[0].enclosure.length, 48000000u);
  EXPECT_EQ(run.channel->items[1].enclosure.length, 47000000u);
  EXPECT_EQ(archive.requested_paths(),
            (std::vector<std::string>{"/archives/show_data/1098", "/media/1098-1.mp3", "/media/1098-2.mp3",
                                      "/archives/show_data/1099"}));
  const std::string mp3 = "http://media.tarnwell.example/media/1098-";
  const std::vector<std::string> expected_debug = {
      "Using 1097 as last episode synced",
      "Querying " + kSite.record_address(1098),
      mp3 + "1.mp3 has size of 48000000",
      mp3 + "2.mp3 has size of 47000000",
      "Querying " + kSite.record_address(1099),
      "Found an unpublished/future episode at " + kSite.record_address(1099) + " for " + date_from_today(1) +
          " 00:00:00 UTC",
  };
  EXPECT_EQ(veldcast::testing::messages_at(run.log, "DEBUG"), expected_debug);
  ASSERT_FALSE(run.log.empty());
  EXPECT_EQ(run.log.back(), "WARN - Got an error trying to get episode data (ep#1099): " + kFutureDetails);
}

// A response that arrives whole but is no new published record ends the walk
// as caught up; a request that fails in the HTTP client ends it as an archive
// that could not be reached. Either way the items made before stay.
TEST(HttpArchive, HowTheArchiveAnswersDecidesWhetherTheWalkGoesOn) {
  struct Case {
    const char* name;
    std::string extra_members;  // server behaviour for episode 1098; "missing": no such entry
    std::string date;
    std::size_t items;
    std::string warning;  // the WARN line after "(ep#N): ", or its beginning
    Ended end;
    std::string proxy = "";  // empty: the archive server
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
    ArchiveServer archive(entries);
    const ThroughProxy proxy(c.proxy.empty() ? archive.proxy() : c.proxy);
    SyncRun run = sync_over_http(http::Limits{std::chrono::milliseconds(700), std::chrono::milliseconds(700)});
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


}  // namespace
}  // namespace veldcast::tarnwell
