// The real program probing enclosure addresses that only the URL Standard's
// rules read right, and media servers that redirect, on loopback servers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/archive_server.h"
#include "support/log_capture.h"
#include "support/run_program.h"
#include "support/test_server.h"
#include "tarnwell/archive_site.h"
#include "url/url.h"

namespace veldcast {
namespace {

using testing::date_from_today;
using testing::episode_with_files;
using testing::ArchiveServer;
using testing::log_lines;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::TemporaryDirectory;
using testing::TestServer;

struct Probe {
  std::string address;  // the record's abs_file or abs_file_next
  std::string target;   // the request it gives (empty: none)
  std::uint64_t size;   // the enclosure length
};

// The archive's record for episode 1098 + i holds probes[2i] and probes[2i+1];
// the episode after them is unpublished.
std::vector<std::string> episodes_of(const std::vector<Probe>& probes) {
  std::vector<std::string> entries;
  std::uint32_t number = 1098;
  for (std::size_t i = 0; i + 1 < probes.size(); i += 2) {
    entries.push_back(episode_with_files(number++, "2021-11-06", probes[i].address,
                                         probes[i + 1].address));
  }
  entries.push_back(episode_with_files(number, date_from_today(7), "", ""));
  return entries;
}

ProgramResult run_verbose(const ArchiveServer& archive, const std::string& no_proxy = "") {
  TemporaryDirectory directory;
  ProgramRun run;
  run.args = {"-vvv", (directory / "feed.xml").string()};
  run.environment = {{"http_proxy", archive.proxy()}, {"TZ", "UTC"}};
  if (!no_proxy.empty()) run.environment.push_back({"no_proxy", no_proxy});
  return run_program(run);
}

// The probe's line about `address`: "ADDRESS has size of N" or an error line.
std::string probe_line(const std::vector<std::string>& log, const std::string& address) {
  for (const std::string& line : log) {
    if (line.starts_with("DEBUG - " + address + " has size of ") ||
        line.starts_with("DEBUG - Error retriving content length from " + address + " ") ||
        line.starts_with("DEBUG - Error parsing url to get content length: " + address + " ")) {
      return line;
    }
  }
  return "no line about " + address;
}

// The log names each address as the record gives it; the request goes to it
// as the URL Standard parses it. H is the media host and port.
TEST(EnclosureAddresses, AreRequestedAsTheUrlStandardParsesThem) {
  const std::string h = "media.tarnwell.example:8080";
  const std::vector<Probe> probes = {
      {"http:\\\\" + h + "\\media\\w.mp3", "http://" + h + "/media/w.mp3", 4242},
      {"http:" + h + "/media/w.mp3", "http://" + h + "/media/w.mp3", 4242},
      {"http://b\xc3\xbc" "cher.example:8080/media/w.mp3",
       "http://xn--bcher-kva.example:8080/media/w.mp3", 4242},
      {"http://" + h + "/x/%2e%2E/media/%2e/w.mp3", "http://" + h + "/media/w.mp3", 4242},
      {"http://" + h + "/media/a<b>\"c`{d}.mp3",
       "http://" + h + "/media/a%3Cb%3E%22c%60%7Bd%7D.mp3", 1111},
      {"http://" + h + "/media/w.mp3?a=<b> c'd\"\xc3\xa9",
       "http://" + h + "/media/w.mp3?a=%3Cb%3E%20c%27d%22%C3%A9", 4242},
      {"http://" + h + "/media/\xc3\xa9.mp3", "http://" + h + "/media/%C3%A9.mp3", 2222},
      {"http://LOCALHOST:8080/media/w.mp3#part-2", "http://localhost:8080/media/w.mp3", 4242},
  };
  // Any other path would get the archive's default size, 1000.
  ArchiveServer archive(episodes_of(probes), R"("/media/w.mp3": 4242, )"
                                           R"("/media/a%3Cb%3E%22c%60%7Bd%7D.mp3": 1111, )"
                                           R"("/media/%C3%A9.mp3": 2222)");
  const ProgramResult result = run_verbose(archive);
  ASSERT_EQ(result.exit_status, 0) << result.err;

  std::vector<std::string> media_targets;
  for (const std::string& target : archive.requested_targets()) {
    if (target.find("/archives/") == std::string::npos) media_targets.push_back(target);
  }
  std::vector<std::string> expected_targets;
  for (const Probe& probe : probes) expected_targets.push_back(probe.target);
  EXPECT_EQ(media_targets, expected_targets);

  const std::vector<std::string> log = log_lines(result.err);
  for (const Probe& probe : probes) {
    EXPECT_EQ(probe_line(log, probe.address),
              "DEBUG - " + probe.address + " has size of " + std::to_string(probe.size));
  }
}

std::string query_encoded(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    encoded += {'%', kHex[byte >> 4], kHex[byte & 15]};
  }
  return encoded;
}

// The name by which the program reaches a media server on 127.0.0.1 straight,
// with no_proxy naming it: one that the built-in archive address does not
// name, so that the archive's requests still go through the proxy.
std::string direct_loopback_name() {
  const auto archive = url::Url::parse(tarnwell::ArchiveSite::built_in().base_address());
  const bool archive_on_127_0_0_1 = archive && archive->host == "127.0.0.1";
  return archive_on_127_0_0_1 ? "localhost" : "127.0.0.1";
}

// A media server's redirects are followed by the same rules: a relative
// Location (with backslashes or not) is resolved against the address that
// gave it; a target that is not http or https, or an eleventh redirect, is a
// failed probe of size 0.
TEST(EnclosureAddresses, RedirectsAreResolvedOrRefusedByTheSameRules) {
  auto started = TestServer::start("http_server.py");
  ASSERT_TRUE(started) << started.error();
  TestServer& media = *started;
  const std::string direct = direct_loopback_name();
  const std::string here = direct + ":" + std::to_string(media.port());
  const auto media_url = [&](const std::string& path) { return "http://" + here + path; };
  const auto redirect_to = [&](const std::string& location) {
    return media_url("/redirect-to?location=" + query_encoded(location));
  };
  const std::string scheme_refused =
      R"(Scheme "file" is not supported: only http and https are requested)";
  const std::vector<Probe> probes = {
      {redirect_to("respond?header=Content-Length:777"), "/respond?header=Content-Length:777", 777},
      {redirect_to("\\respond?header=Content-Length:778"), "/respond?header=Content-Length:778", 778},
      {redirect_to("\\\\" + here + "\\respond?header=Content-Length:779"),
       "/respond?header=Content-Length:779", 779},
      {redirect_to("file:///etc/passwd"), "", 0},
      {media_url("/redirect/10/respond?header=Content-Length:780"),
       "/respond?header=Content-Length:780", 780},
      {media_url("/redirect/11/respond?header=Content-Length:781"), "", 0},
  };
  ArchiveServer archive(episodes_of(probes));
  const ProgramResult result = run_verbose(archive, direct);
  ASSERT_EQ(result.exit_status, 0) << result.err;

  const std::vector<std::string> log = log_lines(result.err);
  for (const Probe& probe : probes) {
    if (probe.size != 0) {
      EXPECT_EQ(probe_line(log, probe.address),
                "DEBUG - " + probe.address + " has size of " + std::to_string(probe.size));
    }
  }
  EXPECT_EQ(probe_line(log, probes[3].address),
            "DEBUG - Error retriving content length from " + probes[3].address + " " +
                scheme_refused);
  EXPECT_EQ(probe_line(log, probes[5].address),
            "DEBUG - Error retriving content length from " + probes[5].address +
                " Maximum (10) redirects followed");

  // Per probe: the first request, then each redirect's target.
  const auto requests = media.requests();
  std::vector<std::string> targets;
  for (const auto& request : requests) targets.push_back(request.target);
  const auto count = [&](const std::string& prefix) {
    return std::count_if(targets.begin(), targets.end(),
                         [&](const std::string& target) { return target.starts_with(prefix); });
  };
  EXPECT_EQ(targets.size(), 2u + 2u + 2u + 1u + 11u + 11u) << ::testing::PrintToString(targets);
  for (std::size_t i : {0u, 1u, 2u}) EXPECT_EQ(count(probes[i].target), 1) << probes[i].target;
  EXPECT_EQ(count("/respond?header=Content-Length:781"), 0);
  EXPECT_EQ(count("/redirect/"), 10 + 11);
}

}  // namespace
}  // namespace veldcast
