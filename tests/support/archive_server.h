#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/test_server.h"

namespace veldcast::testing {

// One episode of the archive server, as the JSON entry it reads.
// `date` is the record's air date, "YYYY-MM-DD".
std::string published_episode(std::uint32_t number, const std::string& title, const std::string& date);
// The same with other server behaviour, e.g. R"("gzip": true)" or R"("status": 500)".
std::string episode_entry(std::uint32_t number, const std::string& title, const std::string& date,
                          const std::string& extra_members);

// A published episode whose MP3 addresses are the texts given (any text: it is
// written as a JSON string).
std::string episode_with_files(std::uint32_t number, const std::string& date,
                               const std::string& abs_file, const std::string& abs_file_next);

// A published episode whose record's link is the text given.
std::string episode_with_link(std::uint32_t number, const std::string& date, const std::string& link);

// The date `days_from_today` days from today (UTC), "YYYY-MM-DD".
std::string date_from_today(int days_from_today);

// A real HTTP server on 127.0.0.1 that stands in for the broadcaster's archive
// and media servers (demo/archive_server.py), for the tests that go all the
// way through the HTTP client. It answers proxy requests too: with http_proxy
// set to proxy() and no_proxy unset, every http address the program asks for,
// whatever the built-in archive address, reaches it (which the test sets up:
// the object changes no environment). `entries` are the members of its
// "episodes" object; `media` the members of its "media" object (path to size,
// or "silent"); `answer_delay` a pause before every answer, as a distant server
// makes.
class ArchiveServer {
 public:
  explicit ArchiveServer(const std::vector<std::string>& entries, const std::string& media = "",
                       std::chrono::milliseconds answer_delay = {});

  // "http://127.0.0.1:PORT", the value of http_proxy; a port that takes no
  // connection where the server did not start (the test has failed then).
  std::string proxy() const { return server_ ? server_->url("") : "http://127.0.0.1:0"; }
  // The paths requested so far, in order ("/archives/show_data/1098", "/media/1098-1.mp3").
  std::vector<std::string> requested_paths();
  // The request targets as received, in order: as the program reaches the
  // archive through a proxy, absolute ("http://media.tarnwell.example/media/1098-1.mp3").
  std::vector<std::string> requested_targets();
  // Whether `path` is among requested_paths().
  bool was_requested(const std::string& path);

 private:
  TemporaryDirectory directory_;
  std::unique_ptr<TestServer> server_;
};

}  // namespace veldcast::testing
