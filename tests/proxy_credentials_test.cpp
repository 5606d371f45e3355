// The user name and password of a proxy variable never reach the log, at any
// level, also when libcurl refuses the value: the lines name the variable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/archive_server.h"
#include "support/log_capture.h"
#include "support/run_program.h"

namespace veldcast {
namespace {

using testing::date_from_today;
using testing::episode_with_files;
using testing::ArchiveServer;
using testing::messages_at;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::TemporaryDirectory;

struct Credentials {
  std::string user;
  std::string password;          // as written in the variable
  std::string decoded_password;  // percent-decoded
};

// Values that libcurl refuses, each with a user name and a password.
struct MalformedProxy {
  std::string value;
  Credentials credentials;
};

const Credentials kPlain{"alice", "S3cret", "S3cret"};
const Credentials kEncoded{"alice", "S3%40cr%65t", "S3@cret"};

const MalformedProxy kMalformed[] = {
    {"http://alice:S3cret@127.0.0.1:99999", kPlain},      // a port out of range
    {"ftp://alice:S3cret@127.0.0.1:3128", kPlain},        // a scheme no proxy speaks
    {"http://alice:S3cret@[::1", kPlain},                 // a bracket left open
    {"alice:S3cret@127.0.0.1:99999", kPlain},             // no scheme, a port out of range
    {"http://alice:S3%40cr%65t@127.0.0.1:99999", kEncoded},
};

void expect_no_credentials(const std::string& err, const Credentials& credentials) {
  for (const std::string& secret : {credentials.user, credentials.password, credentials.decoded_password}) {
    EXPECT_EQ(err.find(secret), std::string::npos) << secret << " in:\n" << err;
  }
}

ProgramResult run_with(const std::vector<std::pair<std::string, std::optional<std::string>>>& environment,
                       const std::vector<std::string>& verbosity) {
  TemporaryDirectory directory;
  ProgramRun run;
  run.args = verbosity;
  run.args.push_back((directory / "feed.xml").string());
  run.environment = {{"https_proxy", std::nullopt}, {"HTTPS_PROXY", std::nullopt},
                     {"all_proxy", std::nullopt},   {"ALL_PROXY", std::nullopt}};
  run.environment.insert(run.environment.end(), environment.begin(), environment.end());
  return run_program(run);
}

// The archive cannot be reached through the http_proxy given: the ERROR line,
// written without -v, and the WARN line at -vvv name the variable.
TEST(ProxyCredentials, NeverReachTheLogWhenTheArchiveCannotBeReached) {
  for (const MalformedProxy& proxy : kMalformed) {
    for (const std::vector<std::string>& verbosity : {std::vector<std::string>{}, {"-vvv"}}) {
      SCOPED_TRACE(proxy.value + (verbosity.empty() ? "" : " -vvv"));
      const ProgramResult result = run_with({{"http_proxy", proxy.value}}, verbosity);
      EXPECT_EQ(result.exit_status, 75) << result.err;
      const std::vector<std::string> errors = messages_at(testing::log_lines(result.err), "ERROR");
      ASSERT_EQ(errors.size(), 1u) << result.err;
      EXPECT_TRUE(errors[0].starts_with("The archive could not be reached for episode 1098 (")) << errors[0];
      EXPECT_NE(errors[0].find("'http_proxy'"), std::string::npos) << errors[0];
      expect_no_credentials(result.err, proxy.credentials);
    }
  }
}

// The archive is reached, the media through the variable given are not: the
// probe's DEBUG lines name the variable that the https address took.
TEST(ProxyCredentials, NeverReachTheProbesLines) {
  const std::string mp3 = "https://media.tarnwell.example/media/1098-1.mp3";
  ArchiveServer archive({episode_with_files(1098, "2021-11-06", mp3, mp3),
                       episode_with_files(1099, date_from_today(7), "", "")});
  const char* const variables[] = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
  std::size_t next_variable = 0;
  for (const MalformedProxy& proxy : kMalformed) {
    const std::string variable = variables[next_variable++ % std::size(variables)];
    SCOPED_TRACE(variable + "=" + proxy.value);
    const ProgramResult result = run_with({{"http_proxy", archive.proxy()}, {variable, proxy.value}}, {"-vvv"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    const std::string line_start = "Error retriving content length from " + mp3 + " ";
    int probe_errors = 0;
    for (const std::string& message : messages_at(testing::log_lines(result.err), "DEBUG")) {
      if (!message.starts_with(line_start)) continue;
      ++probe_errors;
      EXPECT_NE(message.find("'" + variable + "'"), std::string::npos) << message;
    }
    EXPECT_EQ(probe_errors, 2) << result.err;
    expect_no_credentials(result.err, proxy.credentials);
  }
}

}  // namespace
}  // namespace veldcast
