/*
 * Builds the JSON configuration of a scripted archive server, starts it and reads back the
 * requests it received. The episode functions each return one member of the "episodes" object,
 * which the constructor joins and writes to a file in its own temporary directory before starting
 * the process. When the start fails, the test is marked failed and `server_` stays null, so the
 * queries return empty lists. requested_paths() reduces every target to its path, and
 * was_requested() searches that result.
 */
#include "support/archive_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "base/wall_clock.h"
#include "support/json_text.h"

namespace veldcast::testing {

// `title`, `date` and `extra_members` go in as raw text, so quotes or backslashes in them must
// already be escaped for JSON.
std::string episode_entry(std::uint32_t number, const std::string& title, const std::string& date,
                          const std::string& extra_members) {
  const std::string n = std::to_string(number);
  std::string entry = "\"" + n + "\": {\"record\": {\"id\": \"" + n + "\", \"title\": \"" + title +
                      "\", \"date\": \"" + date + "\", \"link\": \"/archives/show/" + n +
                      "/\", \"abs_file\": \"http://media.tarnwell.example/media/" + n +
                      "-1.mp3\", \"abs_file_next\": \"http://media.tarnwell.example/media/" + n +
                      "-2.mp3\", \"abs_img\": \"https://images.tarnwell.example/" + n +
                      ".jpg\", \"description\": \"About " + title + "\"}";
  // The extra members land beside "record", not inside it: `"gzip": true` gives {"record": {...},
  // "gzip": true}.
  if (!extra_members.empty()) entry += ", " + extra_members;
  return entry + "}";
}

std::string published_episode(std::uint32_t number, const std::string& title, const std::string& date) {
  return episode_entry(number, title, date, "");
}

// Unlike the title in episode_entry(), the link passes through json_string(), so quotes and
// control characters in it keep the configuration valid.
std::string episode_with_link(std::uint32_t number, const std::string& date, const std::string& link) {
  const std::string n = std::to_string(number);
  return "\"" + n + "\": {\"record\": {\"id\": \"" + n + "\", \"title\": \"Episode " + n +
         "\", \"date\": \"" + date + "\", \"link\": " + json_string(link) +
         ", \"abs_file\": \"http://media.tarnwell.example/media/" + n +
         "-1.mp3\", \"abs_file_next\": \"http://media.tarnwell.example/media/" + n +
         "-2.mp3\", \"abs_img\": \"https://images.tarnwell.example/" + n +
         ".jpg\", \"description\": \"About episode " + n + "\"}}";
}

std::string episode_with_files(std::uint32_t number, const std::string& date,
                               const std::string& abs_file, const std::string& abs_file_next) {
  const std::string n = std::to_string(number);
  return "\"" + n + "\": {\"record\": {\"id\": \"" + n + "\", \"title\": \"Episode " + n +
         "\", \"date\": \"" + date + "\", \"link\": \"/archives/show/" + n +
         "/\", \"abs_file\": " + json_string(abs_file) +
         ", \"abs_file_next\": " + json_string(abs_file_next) +
         ", \"abs_img\": \"https://images.tarnwell.example/" + n +
         ".jpg\", \"description\": \"About episode " + n + "\"}}";
}

std::string date_from_today(int days_from_today) {
  using namespace std::chrono;
  // Rounding down to whole days drops the time of day before the offset is added: second 86399 is
  // still 1970-01-01, and an offset of 1 gives 1970-01-02. A negative offset gives a past date.
  const year_month_day date{floor<days>(sys_seconds{seconds{unix_seconds_now()}}) + days{days_from_today}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

ArchiveServer::ArchiveServer(const std::vector<std::string>& entries, const std::string& media,
                         std::chrono::milliseconds answer_delay) {
  std::string config = "{\"episodes\": {";
  // The separator precedes every entry but the first, as JSON allows no trailing comma.
  for (std::size_t i = 0; i < entries.size(); ++i) config += (i ? ", " : "") + entries[i];
  config += "}, \"media\": {" + media + "}, \"default_size\": 1000}";
  // `directory_` is declared before `server_`, so it is destroyed after it and the configuration
  // file outlasts the server object.
  const auto config_path = directory_ / "episodes.json";
  write_file(config_path, config);

  std::vector<std::string> arguments{"--control", "--episodes", config_path.string()};
  if (answer_delay.count() > 0) {
    arguments.insert(arguments.end(), {"--delay-ms", std::to_string(answer_delay.count())});
  }
  auto server = TestServer::start("../../demo/archive_server.py", std::move(arguments));
  if (!server) {
    ADD_FAILURE() << "archive server: " << server.error();
    // ADD_FAILURE() does not leave the constructor, hence the return before `*server` is used.
    return;
  }
  server_ = std::make_unique<TestServer>(std::move(*server));
}

std::vector<std::string> ArchiveServer::requested_targets() {
  std::vector<std::string> targets;
  if (!server_) return targets;
  for (const RecordedRequest& request : server_->requests()) targets.push_back(request.target);
  return targets;
}

std::vector<std::string> ArchiveServer::requested_paths() {
  std::vector<std::string> paths;
  if (!server_) return paths;
  for (const RecordedRequest& request : server_->requests()) {
    // Through a proxy the target is the absolute address; keep its path.
    std::string target = request.target;
    if (const auto scheme_end = target.find("://"); scheme_end != std::string::npos) {
      const auto path_start = target.find('/', scheme_end + 3);
      target = path_start == std::string::npos ? "/" : target.substr(path_start);
    }
    paths.push_back(target);
  }
  return paths;
}

bool ArchiveServer::was_requested(const std::string& path) {
  const std::vector<std::string> paths = requested_paths();
  // The whole path must match, including any query string.
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

}  // namespace veldcast::testing
