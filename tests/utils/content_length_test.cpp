#include "utils/content_length.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/logging.h"
#include "support/run_program.h"
#include "support/scoped_environment.h"
#include "support/test_server.h"

namespace veldcast::utils {
namespace {

using namespace std::chrono_literals;
using veldcast::testing::ScopedEnvironment;
using veldcast::testing::TestServer;

// The probe logs every outcome at DEBUG; the tests read those lines back.
class ContentLength : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the bodies can dereference
  // server_ and client_ without checking them. Logging is switched on last, and TearDown sets it
  // back even when this setup fails.
  void SetUp() override {
    auto started = TestServer::start("http_server.py");
    ASSERT_TRUE(started) << started.error();
    server_.emplace(std::move(*started));
    auto client = http::Client::create({2000ms, 2000ms});
    ASSERT_TRUE(client) << client.error().debug();
    client_.emplace(std::move(*client));
    init_logging(3, false);
  }

  void TearDown() override { init_logging(0, true); }

  // The size, and the message of the one line logged while probing `address`.
  std::pair<std::uint64_t, std::string> probe(const std::string& address) {
    ::testing::internal::CaptureStderr();
    const std::uint64_t size = get_content_length(*client_, address);
    const std::string logged = ::testing::internal::GetCapturedStderr();
    return {size, message_of_single_line(logged)};
  }

  // Returns the text after the level marker, or a description of the mismatch that cannot equal an
  // expected message, so that the caller's comparison fails and shows what was logged.
  static std::string message_of_single_line(const std::string& logged) {
    static constexpr std::string_view kLevel = " - DEBUG - ";
    const std::size_t level = logged.find(kLevel);
    // A marker that was found means the text is not empty, so back() is valid by the time it is
    // evaluated. The first line break must also be the last character, which rules out a second
    // line.
    if (level == std::string::npos || logged.back() != '\n' ||
        logged.find('\n') != logged.size() - 1) {
      return "not one DEBUG line: " + logged;
    }
    // The final 1 drops the line break. For "x - DEBUG - abc\n" the marker is at 1 and 11 long, so
    // 16 - 1 - 11 - 1 = 3 characters remain.
    return logged.substr(level + kLevel.size(), logged.size() - level - kLevel.size() - 1);
  }

  // Declared before client_, so the client is destroyed first, while the server still exists.
  std::optional<TestServer> server_;
  std::optional<http::Client> client_;
};

TEST_F(ContentLength, ReadsTheFirstContentLengthOfTheFinalResponse) {
  struct Case {
    std::string path;
    std::uint64_t size;
  };
  // %2B is an encoded plus sign, so "+12" counts as 12, and repeated headers are accepted when
  // their values are equal as numbers, as 0012 and 12 are. The largest 64-bit value is returned
  // intact; one more gives 0, yet is logged as a size and not as an error.
  const Case cases[] = {
      {"/respond?header=Content-Length:48000000", 48000000},
      {"/respond?status=404&header=Content-Length:1256", 1256},
      {"/respond?status=500&header=Content-Length:%2B12", 12},
      {"/respond?header=Content-Length:0012&header=Content-Length:12", 12},
      {"/respond?header=content-length:77", 77},
      {"/respond?header=Content-Length:18446744073709551615", 18446744073709551615u},
      {"/respond?header=Content-Length:18446744073709551616", 0},
      {"/respond?status=204", 0},
      {"/chunked", 0},
      {"/redirect/3/respond?header=Content-Length:4321", 4321},
      {"/trickle", 48000000},
  };
  for (const Case& c : cases) {
    const std::string address = server_->url(c.path);
    const auto [size, message] = probe(address);
    EXPECT_EQ(size, c.size) << c.path;
    EXPECT_EQ(message, address + " has size of " + std::to_string(c.size)) << c.path;
  }
}

TEST_F(ContentLength, AFailedRequestGivesZero) {
  struct Case {
    std::string path;
    std::string description;
  };
  const Case cases[] = {
      {"/respond?header=Content-Length:-12", "Invalid Content-Length: value"},
      {"/respond?header=Content-Length:", "Invalid Content-Length: value"},
      {"/respond?header=Content-Length:%2B", "Invalid Content-Length: value"},
      {"/respond?header=Content-Length:%2B-12", "Invalid Content-Length: value"},
      {"/respond?header=Content-Length:12%20bytes", R"(Invalid Content-Length header "12 bytes")"},
      {"/respond?header=Content-Length:12&header=Content-Length:13",
       R"(Conflicting Content-Length headers "12" and "13")"},
      {"/redirect/11/respond?header=Content-Length:5", "Maximum (10) redirects followed"},
      {"/redirect-to?location=file:///etc/passwd",
       R"(Scheme "file" is not supported: only http and https are requested)"},
      {"/silent", "No response head within 2000 ms"},
  };
  for (const Case& c : cases) {
    const std::string address = server_->url(c.path);
    const auto [size, message] = probe(address);
    EXPECT_EQ(size, 0u) << c.path;
    EXPECT_EQ(message, "Error retriving content length from " + address + " " + c.description)
        << c.path;
  }
}

TEST_F(ContentLength, OnlyHttpAndHttpsAreRequested) {
  // Uses the live server's port, so that an HTTP request sent there by mistake would show up in
  // requests().
  const std::string ftp = "ftp://127.0.0.1:" + std::to_string(server_->port()) + "/episode.mp3";
  for (const std::string& address : {std::string("file:///etc/passwd"), ftp}) {
    const auto [size, message] = probe(address);
    EXPECT_EQ(size, 0u) << address;
    EXPECT_TRUE(message.starts_with("Error retriving content length from " + address + " Scheme "))
        << message;
  }
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(ContentLength, AnAddressThatDoesNotParseSendsNoRequest) {
  const std::string port = std::to_string(server_->port());
  struct Case {
    std::string address;
    std::string description;
  };
  // These addresses fail in the parser, which has its own message prefix, distinct from that of a
  // failed request. The third row is relative too, since a scheme cannot start with a digit. In
  // the row with %23, the host is checked after decoding, which is why the message names "#".
  const Case cases[] = {
      {"/respond?header=Content-Length:5", "Relative URL without a base URL"},
      {"//127.0.0.1:" + port + "/respond?header=Content-Length:5", "Relative URL without a base URL"},
      {"127.0.0.1:" + port + "/respond?header=Content-Length:5", "Relative URL without a base URL"},
      {"http://:" + port + "/x", "Empty host"},
      {"http://127.0.0.1:99999/x", "Port number above 65535"},
      {"http://127.0.0.1:" + port + "x/", "Port is not a decimal number"},
      {"http://127.0.0.1.0/x", "Invalid IPv4 address: more than four parts"},
      {"http://exa%23mple.org/x", R"(Host contains the forbidden character "#")"},
      // Other schemes are parsed by the same standard before they are refused.
      {"file://example:1/", R"(Host contains the forbidden character ":")"},
      {"sc://a b/", R"(Host contains the forbidden character " ")"},
      {"sc://@/", "Credentials without a host"},
  };
  for (const Case& c : cases) {
    const auto [size, message] = probe(c.address);
    EXPECT_EQ(size, 0u) << c.address;
    EXPECT_EQ(message,
              "Error parsing url to get content length: " + c.address + " " + c.description);
  }
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(ContentLength, AnUnreachablePortGivesZero) {
  const std::string port = std::to_string(veldcast::testing::unused_port());
  const std::string address = "http://127.0.0.1:" + port + "/episode.mp3";
  const auto [size, message] = probe(address);
  EXPECT_EQ(size, 0u);
  // The rest is libcurl's, in words that name the port.
  EXPECT_TRUE(message.starts_with("Error retriving content length from " + address + " Failed to connect to "))
      << message;
  EXPECT_NE(message.find(port, address.size()), std::string::npos) << message;
}

TEST_F(ContentLength, TheLoggedAddressIsTheTextGiven) {
  // The spaces and the tab around the address do not stop the request, but the log must repeat
  // them unchanged.
  const std::string address = "  " + server_->url("/respond?header=Content-Length:9") + "\t";
  const auto [size, message] = probe(address);
  EXPECT_EQ(size, 9u);
  EXPECT_EQ(message, address + " has size of 9");
}

TEST_F(ContentLength, SendsAPlainGetWithTheUserOfTheAddress) {
  const std::string address = "http://listener:pw@127.0.0.1:" + std::to_string(server_->port()) +
                              "/respond?header=Content-Length:5";
  EXPECT_EQ(probe(address).first, 5u);
  const auto requests = server_->requests();
  // Fatal, because the lines below index the first request.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/respond?header=Content-Length:5");
  EXPECT_EQ(requests[0].header("Authorization"), "Basic bGlzdGVuZXI6cHc=");
}

// Both clients use the same server and address, so the environment variable is what differs
// between them. Each client is created while its setting is in force. The directory is declared
// before the server and therefore outlives it.
TEST(ContentLengthOverHttps, TrustsOnlyTheCertificatesConfigured) {
  veldcast::testing::TemporaryDirectory directory;
  auto server = TestServer::start("http_server.py", {"--tls", directory.path().string()});
  ASSERT_TRUE(server) << server.error();
  const std::string address = server->url("/respond?header=Content-Length:31337", "https");
  {
    ScopedEnvironment trusted("SSL_CERT_FILE", (directory / "cert.pem").string());
    auto client = http::Client::create({2000ms, 2000ms});
    ASSERT_TRUE(client);
    EXPECT_EQ(get_content_length(*client, address), 31337u);
  }
  {
    ScopedEnvironment untrusted("SSL_CERT_FILE", std::nullopt);
    auto client = http::Client::create({2000ms, 2000ms});
    ASSERT_TRUE(client);
    EXPECT_EQ(get_content_length(*client, address), 0u);
  }
  // The one request belongs to the first client: the second is turned down before it sends any.
  ASSERT_EQ(server->requests().size(), 1u);
}

}  // namespace
}  // namespace veldcast::utils
