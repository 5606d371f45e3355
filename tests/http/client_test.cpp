#include "http/client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <limits>
#include <optional>
#include <string>
#include <thread>

#include "base/stop_request.h"
#include "url/url.h"
#include "support/run_program.h"
#include "support/scoped_environment.h"
#include "support/test_server.h"

namespace veldcast::http {
namespace {

using url::Url;

using namespace std::chrono_literals;
using veldcast::testing::ScopedEnvironment;
using veldcast::testing::TestServer;

// Short limits, so that a test that waits for one waits about a second.
constexpr Limits kShortLimits{1000ms, 1000ms};

class HttpClient : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = TestServer::start("http_server.py");
    ASSERT_TRUE(started) << started.error();
    server_.emplace(std::move(*started));
  }

  Url url(std::string_view path) const {
    auto parsed = Url::parse(server_->url(path));
    EXPECT_TRUE(parsed) << path;
    return *parsed;
  }

  static Client make_client(Limits limits = kShortLimits) {
    auto client = Client::create(limits);
    EXPECT_TRUE(client) << client.error().debug();
    return std::move(*client);
  }

  std::optional<TestServer> server_;
};

TEST_F(HttpClient, GetReadsTheWholeResponseAndSendsTheDefaultHeaders) {
  Client client = make_client();
  auto response = client.get(url("/text/a?body=hello%20there"));
  ASSERT_TRUE(response) << response.error().debug();
  EXPECT_EQ(response->head.status, 200);
  EXPECT_EQ(response->body, "hello there");
  EXPECT_EQ(first_header(response->head, "content-type"), "text/plain");
  EXPECT_EQ(first_header(response->head, "Content-Length"), "11");

  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/text/a?body=hello%20there");
  EXPECT_EQ(requests[0].header("Accept"), "*/*");
  EXPECT_EQ(requests[0].header("Accept-Encoding"), "gzip");
  EXPECT_EQ(requests[0].header("User-Agent"), "veldcast/0.1.1");
  EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
}

TEST_F(HttpClient, GetUndoesGzipAndChunking) {
  Client client = make_client();
  auto gzipped = client.get(url("/gzip"));
  ASSERT_TRUE(gzipped) << gzipped.error().debug();
  EXPECT_EQ(first_header(gzipped->head, "Content-Encoding"), "gzip");
  EXPECT_EQ(gzipped->body, "a body that travelled gzip-encoded");

  auto chunked = client.get(url("/chunked"));
  ASSERT_TRUE(chunked) << chunked.error().debug();
  EXPECT_EQ(chunked->body, "chunk one, chunk two, chunk three");
}

TEST_F(HttpClient, AnErrorStatusIsAResponse) {
  Client client = make_client();
  auto response = client.get(url("/respond?status=500&header=Content-Length:4&body=oops"));
  ASSERT_TRUE(response) << response.error().debug();
  EXPECT_EQ(response->head.status, 500);
  EXPECT_EQ(response->body, "oops");
}

TEST_F(HttpClient, KeepsTheConnectionForTheNextRequest) {
  Client client = make_client();
  ASSERT_TRUE(client.get(url("/text/first")));
  ASSERT_TRUE(client.get(url("/text/second")));
  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].connection, requests[1].connection);
}

TEST_F(HttpClient, SendsUserAndPasswordAsBasicAuthorisation) {
  Client client = make_client();
  const std::string address =
      "http://user:secret@127.0.0.1:" + std::to_string(server_->port()) + "/text/a";
  auto url = Url::parse(address);
  ASSERT_TRUE(url);
  ASSERT_TRUE(client.get(*url));
  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/text/a");
  EXPECT_EQ(requests[0].header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");
}

TEST_F(HttpClient, FollowsUpToTenRedirects) {
  Client client = make_client();
  auto response = client.get(url("/redirect/10/text/end?body=arrived"));
  ASSERT_TRUE(response) << response.error().debug();
  EXPECT_EQ(response->head.status, 200);
  EXPECT_EQ(response->body, "arrived");
  EXPECT_EQ(first_header(response->head, "Location"), std::nullopt);  // the final head only
  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 11u);
  EXPECT_EQ(requests.back().target, "/text/end?body=arrived");
  // Each redirect's body is read, so one connection serves the whole chain.
  for (const auto& request : requests) EXPECT_EQ(request.connection, requests[0].connection);

  auto too_many = client.get(url("/redirect/11/text/end"));
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error().debug(), R"(Error(Redirect("Maximum (10) redirects followed")))");
  EXPECT_EQ(server_->requests().size(), 11u + 11u);
}

// A Location is parsed against the URL that answered with it, as a browser
// parses it, and the next request goes to exactly the result.
TEST_F(HttpClient, ResolvesEachLocationAgainstTheUrlThatGaveIt) {
  const std::string here = "127.0.0.1:" + std::to_string(server_->port());
  struct Case {
    std::string location;  // as the server sends it
    std::string target;    // the request that follows
  };
  const Case cases[] = {
      {"text/relative?body=r", "/text/relative?body=r"},
      {"../text/up", "/text/up"},
      {"..\\text\\back\\slashes", "/text/back/slashes"},
      {"\\\\" + here + "\\text\\host", "/text/host"},
      {"//" + here + "/text/scheme-relative", "/text/scheme-relative"},
      {"http:" + here + "/text/no-slashes", "/" + here + "/text/no-slashes"},  // a path
      {"http://" + here + "/text/x/%2E%2e/a b/./c<d>\"?e f'g#h i", "/text/a%20b/c%3Cd%3E%22?e%20f%27g"},
      {" /text/a b?c d ", "/text/a%20b?c%20d"},
  };
  Client client = make_client();
  for (const Case& c : cases) {
    std::string encoded;
    for (char ch : c.location) {
      const auto byte = static_cast<unsigned char>(ch);
      static constexpr char kHex[] = "0123456789ABCDEF";
      encoded += {'%', kHex[byte >> 4], kHex[byte & 15]};
    }
    auto response = client.get(url("/redirect-to?location=" + encoded));
    ASSERT_TRUE(response) << c.location << ": " << response.error().debug();
    const auto requests = server_->requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests.back().target, c.target) << c.location;
  }
}

// libcurl sends the URL as our parser wrote it: nothing re-encoded, no dot
// segment of its own removed, never the fragment.
TEST_F(HttpClient, SendsTheParsedUrlUnchanged) {
  struct Case {
    std::string path;    // after "http://127.0.0.1:PORT"
    std::string target;  // as the server receives it
  };
  const Case cases[] = {
      {"/text/a<b>\"c`{d}?x=<y> z'w\"\xc3\xa9#frag", "/text/a%3Cb%3E%22c%60%7Bd%7D?x=%3Cy%3E%20z%27w%22%C3%A9"},
      {"/text/[a]|b^c?[d]{e}|f^g`h\\i", "/text/[a]|b%5Ec?[d]{e}|f^g`h\\i"},
      {"/text/%2e%2E/x/%2E/y", "/x/y"},
      {"/text/%2/%zz/%41/%c3%a9?%2/%zz", "/text/%2/%zz/%41/%c3%a9?%2/%zz"},
      {"/text/...%2e./.a./a..", "/text/...%2e./.a./a.."},
  };
  Client client = make_client();
  for (const Case& c : cases) {
    ASSERT_TRUE(client.get(url(c.path))) << c.path;
    const auto requests = server_->requests();
    ASSERT_FALSE(requests.empty()) << "the server saw no request for " << c.path;
    EXPECT_EQ(requests.back().target, c.target) << c.path;
  }
}

// The request target is the parsed URL's own, also where libcurl would write
// another: an empty query keeps its "?", after a redirect too. A proxy gets
// the absolute-form, a server the origin-form.
TEST_F(HttpClient, SendsTheRequestTargetExactlyAsParsed) {
  struct Case {
    std::string address;
    bool through_proxy;
    std::string target;  // of the last request the server receives
  };
  const Case cases[] = {
      {server_->url("/text/w.mp3?"), false, "/text/w.mp3?"},
      {server_->url("/text/w.mp3?#f"), false, "/text/w.mp3?"},
      {server_->url("/redirect-to?location=%3F"), false, "/redirect-to?"},
      {server_->url("/redirect-to?location=/text/x%3F"), false, "/text/x?"},
      {"http://media.tarnwell.example/text/w.mp3?", true, "http://media.tarnwell.example/text/w.mp3?"},
      {"http://user:pw@media.tarnwell.example:8080/text/a/../b?#f", true,
       "http://media.tarnwell.example:8080/text/b?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    ScopedEnvironment proxy("http_proxy", c.through_proxy ? std::optional(server_->url("")) : std::nullopt);
    ScopedEnvironment no_proxy("no_proxy", c.through_proxy ? std::nullopt : std::optional<std::string>("127.0.0.1"));
    auto parsed = Url::parse(c.address);
    ASSERT_TRUE(parsed);
    Client client = make_client();
    auto response = client.get(*parsed);
    ASSERT_TRUE(response) << response.error().debug();
    EXPECT_EQ(response->head.status, 200);
    const auto requests = server_->requests();
    ASSERT_FALSE(requests.empty()) << "the server saw no request";
    EXPECT_EQ(requests.back().target, c.target);
  }
}

// An empty Location, or one of white space only, names the URL that gave it:
// it is followed like any other, up to the limit.
TEST_F(HttpClient, AnEmptyLocationRedirectsToTheSameUrl) {
  const std::string cases[] = {
      "/redirect-to?location=",
      "/respond?status=302&header=Location:%20%09%20",
  };
  Client client = make_client();
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    const std::size_t before = server_->requests().size();
    auto response = client.get(url(path));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().debug(), R"(Error(Redirect("Maximum (10) redirects followed")))");
    const auto requests = server_->requests();
    ASSERT_EQ(requests.size(), before + 11);
    for (std::size_t i = before; i < requests.size(); ++i) EXPECT_EQ(requests[i].target, path);
  }
}

// Each request carries the credentials of its own URL: a relative Location
// keeps those of the URL it is resolved against, an absolute one has its own.
TEST_F(HttpClient, SendsTheCredentialsOfEachRequestsUrl) {
  const std::string here = "127.0.0.1:" + std::to_string(server_->port());
  const std::string start = "http://us%65r:s%3Acret@" + here + "/redirect-to?location=";
  struct Case {
    std::string location;
    std::optional<std::string> authorization;  // of the second request
  };
  const Case cases[] = {
      {"/text/relative", "Basic dXNlcjpzOmNyZXQ="},  // user:s:cret
      {"http://" + here + "/text/absolute", std::nullopt},
      {"http://other:pw@" + here + "/text/own", "Basic b3RoZXI6cHc="},
  };
  Client client = make_client();
  for (const Case& c : cases) {
    auto parsed = Url::parse(start + c.location);
    ASSERT_TRUE(parsed) << c.location;
    ASSERT_TRUE(client.get(*parsed)) << c.location;
    const auto requests = server_->requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[requests.size() - 2].header("Authorization"), "Basic dXNlcjpzOmNyZXQ=");
    EXPECT_EQ(requests.back().header("Authorization"), c.authorization) << c.location;
  }
}

// Only http and https, for the first request and every redirect. Where
// libcurl refuses an address, its words are its own (libcurl 7: "URL using
// bad/illegal format or missing URL", libcurl 8: "URL rejected: Bad
// hostname"): only the kind of error is ours.
TEST_F(HttpClient, RefusesAddressesItCannotRequest) {
  struct Case {
    std::string address;
    std::string debug;  // the whole debug text, or its start for libcurl's words
    bool libcurl_words = false;
  };
  const std::string here = server_->url("");
  const Case cases[] = {
      {"file:///etc/passwd",
       R"(Error(Builder("Scheme \"file\" is not supported: only http and https are requested")))"},
      {"FTP://127.0.0.1:" + std::to_string(server_->port()) + "/x",
       R"(Error(Builder("Scheme \"ftp\" is not supported: only http and https are requested")))"},
      {here + "/redirect-to?location=file:///etc/passwd",
       R"(Error(Redirect("Scheme \"file\" is not supported: only http and https are requested")))"},
      {here + "/redirect-to?location=FTP://127.0.0.1/x",
       R"(Error(Redirect("Scheme \"ftp\" is not supported: only http and https are requested")))"},
      {here + "/redirect-to?location=http://127.0.0.1:99999/x",
       R"(Error(Redirect("The redirect target \"http://127.0.0.1:99999/x\" is not a valid URL: Port number above 65535")))"},
      {here + "/redirect-to?location=http://%5B::1/x",
       R"(Error(Redirect("The redirect target \"http://[::1/x\" is not a valid URL: IPv6 address without its closing bracket")))"},
      // Valid URLs whose host libcurl refuses.
      {"http://a*b.example/x", R"(Error(Builder(")", true},
      {here + "/redirect-to?location=http://a*b.example/x", R"(Error(Redirect(")", true},
  };
  Client client = make_client();
  for (const Case& c : cases) {
    auto url = Url::parse(c.address);
    ASSERT_TRUE(url) << c.address;
    auto response = client.get(*url);
    ASSERT_FALSE(response) << c.address << " gave " << response->body;
    auto head = client.get_head(*url);
    ASSERT_FALSE(head) << c.address;
    for (const Error& error : {response.error(), head.error()}) {
      if (c.libcurl_words) {
        EXPECT_TRUE(error.debug().starts_with(c.debug)) << c.address << ": " << error.debug();
      } else {
        EXPECT_EQ(error.debug(), c.debug) << c.address;
      }
    }
  }
}

// The words are libcurl's ("Failed to connect to 127.0.0.1 port N after 0 ms:
// ..." in libcurl 7 and 8.14, "127.0.0.1:N" later); they name the port.
TEST_F(HttpClient, AClosedPortIsAConnectError) {
  Client client = make_client();
  const std::string port = std::to_string(veldcast::testing::unused_port());
  auto url = Url::parse("http://127.0.0.1:" + port + "/x");
  ASSERT_TRUE(url);
  auto response = client.get(*url);
  ASSERT_FALSE(response);
  EXPECT_TRUE(response.error().debug().starts_with(R"(Error(Connect(")")) << response.error().debug();
  EXPECT_NE(response.error().display().find(port), std::string::npos) << response.error().display();
}

// Each limit counts from its start, however the server dribbles bytes.
TEST_F(HttpClient, AHeadThatDoesNotArriveRunsOutTheHeadLimit) {
  Client client = make_client({500ms, 60000ms});
  for (const char* path : {"/silent", "/slow-head"}) {
    auto response = client.get(url(path));
    ASSERT_FALSE(response) << path;
    EXPECT_EQ(response.error().debug(), R"(Error(Timeout("No response head within 500 ms")))")
        << path;
    auto head = client.get_head(url(path));
    ASSERT_FALSE(head) << path;
    EXPECT_EQ(head.error().debug(), R"(Error(Timeout("No response head within 500 ms")))") << path;
  }
}

TEST_F(HttpClient, ABodyThatDoesNotEndRunsOutTheBodyLimit) {
  Client client = make_client({60000ms, 500ms});
  for (const char* path : {"/stall-body", "/trickle"}) {
    auto response = client.get(url(path));
    ASSERT_FALSE(response) << path;
    EXPECT_EQ(response.error().debug(),
              R"(Error(Timeout("Response body not complete within 500 ms of its head")))")
        << path;
  }
}

// A stop request, as the thread that takes the signals makes it, ends a
// transfer that waits for its head or whose body stalls or trickles, long
// before any time limit.
TEST_F(HttpClient, AStopRequestEndsAWaitingOrTricklingTransfer) {
  Client client = make_client({60000ms, 60000ms});
  const std::string stopped = R"(Error(Request("Transfer stopped by a signal")))";
  struct Case {
    const char* path;
    bool head_only;
  };
  // A head-only request ends with the head, so a stalled body is none of its business.
  const Case cases[] = {{"/silent", false},     {"/silent", true}, {"/slow-head", false},
                        {"/slow-head", true},   {"/stall-body", false}, {"/trickle", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.head_only ? " (head only)" : ""));
    accept_stop_requests();
    const std::size_t seen = server_->requests().size();
    std::thread stopper([this, seen] {
      while (server_->requests().size() == seen) std::this_thread::sleep_for(10ms);
      // The answer has begun arriving, or is awaited.
      std::this_thread::sleep_for(100ms);
      take_stop_request(SIGTERM);
    });
    // The error's debug text, or "answered".
    const std::string outcome = [&]() -> std::string {
      if (c.head_only) {
        const auto head = client.get_head(url(c.path));
        return head ? "answered" : head.error().debug();
      }
      const auto response = client.get(url(c.path));
      return response ? "answered" : response.error().debug();
    }();
    stopper.join();
    refuse_stop_requests();
    EXPECT_EQ(outcome, stopped);
  }
  accept_stop_requests();  // forgets the last request
  refuse_stop_requests();
}

// The bound counts the body after gzip is undone: a small compressed body may
// stand for a huge one.
TEST_F(HttpClient, ABodyLargerThanItsBoundIsABodyError) {
  struct Case {
    std::string path;
    std::size_t body_size;  // 0: refused
  };
  const Case cases[] = {
      {"/zeros?size=4096", 4096},
      {"/zeros?size=4097", 0},
      {"/zeros?size=4096&gzip=1", 4096},
      {"/zeros?size=4097&gzip=1", 0},
      {"/zeros?size=1073741824&gzip=1", 0},
      {"/zeros?size=endless&gzip=1", 0},
      {"/zeros?size=endless", 0},
  };
  Client client = make_client({5000ms, 60000ms, 4096});
  for (const Case& c : cases) {
    auto response = client.get(url(c.path));
    if (c.body_size != 0) {
      ASSERT_TRUE(response) << c.path << ": " << response.error().debug();
      EXPECT_EQ(response->body, std::string(c.body_size, '\0')) << c.path;
      continue;
    }
    ASSERT_FALSE(response) << c.path;
    EXPECT_EQ(response.error().debug(), R"(Error(Body("Response body larger than 4096 bytes")))") << c.path;
  }
  // The records of the archive are a few kilobytes; the default bound is 16 MiB.
  EXPECT_EQ(Limits{}.body_bytes, 16u * 1024 * 1024);
}

// An endless gzip stream arrives faster than it can be undone: libcurl would
// spend many seconds inflating within one call, so the limit is checked as the
// data come out, and the request ends within a second of its limit.
TEST_F(HttpClient, TheBodyLimitHoldsWhileGzipIsUndone) {
  Client client = make_client({5000ms, 500ms, std::numeric_limits<std::size_t>::max()});
  const auto started = std::chrono::steady_clock::now();
  auto response = client.get(url("/zeros?size=endless&gzip=1"));
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().debug(),
            R"(Error(Timeout("Response body not complete within 500 ms of its head")))");
  EXPECT_LT(took, 1500ms);
}

// The words are libcurl's (libcurl 7: "transfer closed with 990 bytes
// remaining to read", libcurl 8: "end of response with 990 bytes missing").
TEST_F(HttpClient, ABodyCutShortIsABodyError) {
  Client client = make_client();
  auto response = client.get(url("/broken"));
  ASSERT_FALSE(response);
  EXPECT_TRUE(response.error().debug().starts_with(R"(Error(Body(")")) << response.error().debug();
  EXPECT_NE(response.error().display().find("990 bytes"), std::string::npos)
      << response.error().display();
}

TEST_F(HttpClient, GetHeadReturnsAtTheHeadOfTheFinalResponse) {
  // A body limit far beyond the head's: waiting for the body would fail the request.
  Client client = make_client({2000ms, 20000ms});
  for (const char* path : {"/stall-body", "/trickle", "/redirect/2/stall-body"}) {
    auto head = client.get_head(url(path));
    ASSERT_TRUE(head) << path << ": " << head.error().debug();
    EXPECT_EQ(head->status, 200) << path;
    EXPECT_EQ(first_header(*head, "Location"), std::nullopt) << path;
  }
  // The abandoned transfers leave the client fit for the next request.
  auto response = client.get(url("/text/after"));
  ASSERT_TRUE(response) << response.error().debug();
  EXPECT_EQ(response->body, "hello");
}

TEST_F(HttpClient, GetHeadSkipsInterimResponses) {
  Client client = make_client();
  auto head = client.get_head(
      url("/respond?status=103&header=Link:%20%3C/a.css%3E&body=HTTP/1.1%20200%20OK%0D%0A"
          "Content-Length:%207%0D%0A%0D%0Aarrived"));
  ASSERT_TRUE(head) << head.error().debug();
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->headers,
            (std::vector<std::pair<std::string, std::string>>{{"Content-Length", "7"}}));
}

TEST_F(HttpClient, AResponseWithoutStatusLineIsAProtocolError) {
  Client client = make_client();
  auto response = client.get(url("/no-status-line"));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().debug(), R"(Error(Protocol("Received HTTP/0.9 when not allowed")))");
}

// A head-only request checks the Content-Length by our own rule alone, on
// every libcurl.
TEST_F(HttpClient, MalformedContentLengthIsAProtocolError) {
  struct Case {
    std::string headers;  // query parameters of /respond
    std::string message;  // empty: the response is accepted
  };
  const Case cases[] = {
      {"header=Content-Length:-12", "Invalid Content-Length: value"},
      {"header=Content-Length:", "Invalid Content-Length: value"},
      {"header=Content-Length:%2B", "Invalid Content-Length: value"},
      {"header=Content-Length:12%20bytes", R"(Invalid Content-Length header "12 bytes")"},
      {"header=Content-Length:12x", R"(Invalid Content-Length header "12x")"},
      {"header=Content-Length:12&header=Content-Length:13",
       R"(Conflicting Content-Length headers "12" and "13")"},
      {"header=Content-Length:12&header=Content-Length:012", ""},
      {"header=Content-Length:%2B12", ""},
      {"header=Content-Length:99999999999999999999999", ""},
      {"header=Transfer-Encoding:chunked&header=Content-Length:12%20bytes", ""},
  };
  Client client = make_client();
  for (const Case& c : cases) {
    auto head = client.get_head(url("/respond?" + c.headers));
    if (c.message.empty()) {
      EXPECT_TRUE(head) << c.headers << ": " << head.error().debug();
      continue;
    }
    ASSERT_FALSE(head) << c.headers;
    EXPECT_EQ(head.error().debug(), "Error(Protocol(" + quote_literal(c.message) + "))")
        << c.headers;
    // A whole body is framed by libcurl first: libcurl 8.23 refuses each of
    // these in its own words.
    auto response = client.get(url("/respond?" + c.headers));
    ASSERT_FALSE(response) << c.headers;
    EXPECT_TRUE(response.error().debug().starts_with(R"(Error(Protocol(")")) << c.headers;
    const std::string said = response.error().display();
    EXPECT_TRUE(said == c.message || said == "Invalid Content-Length: value") << c.headers << ": " << said;
  }
}

// A body that is read is framed by libcurl, by its own rule, which is not the
// same in every version: libcurl 7 reads "+12" as 12, libcurl 8 refuses it.
TEST_F(HttpClient, GetLeavesTheFramingOfTheBodyToLibcurl) {
  const std::string path = "/respond?header=Content-Length:%2B12&body=twelve%20bytes";
  Client client = make_client();
  auto response = client.get(url(path));
  if (response) {
    EXPECT_EQ(response->body, "twelve bytes");
  } else {
    EXPECT_EQ(response.error().debug(), R"(Error(Protocol("Invalid Content-Length: value")))");
  }
  auto head = client.get_head(url(path));
  ASSERT_TRUE(head) << head.error().debug();
  EXPECT_EQ(first_header(*head, "Content-Length"), "+12");
}

class HttpsClient : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = TestServer::start("http_server.py", {"--tls", directory_.path().string()});
    ASSERT_TRUE(started) << started.error();
    server_.emplace(std::move(*started));
  }

  // The time limits are not what these tests are about: the default ones, since
  // loading the system's certificate store takes over a second under an emulator.
  static constexpr Limits kTlsLimits{};

  veldcast::testing::TemporaryDirectory directory_;
  std::optional<TestServer> server_;
};

TEST_F(HttpsClient, TrustsACertificateNamedBySslCertFile) {
  ScopedEnvironment file("SSL_CERT_FILE", (directory_ / "cert.pem").string());
  ScopedEnvironment dir("SSL_CERT_DIR", std::nullopt);
  auto client = Client::create(kTlsLimits);
  ASSERT_TRUE(client);
  auto url = Url::parse(server_->url("/text/a?body=secure", "https"));
  ASSERT_TRUE(url);
  auto response = client->get(*url);
  ASSERT_TRUE(response) << response.error().debug();
  EXPECT_EQ(response->body, "secure");
}

TEST_F(HttpsClient, RefusesACertificateNotTrusted) {
  ScopedEnvironment file("SSL_CERT_FILE", std::nullopt);
  ScopedEnvironment dir("SSL_CERT_DIR", std::nullopt);
  auto client = Client::create(kTlsLimits);
  ASSERT_TRUE(client);
  auto url = Url::parse(server_->url("/text/a", "https"));
  ASSERT_TRUE(url);
  auto response = client->get(*url);
  ASSERT_FALSE(response);
  // libcurl's words: "SSL certificate problem: self-signed certificate", and
  // since 8.16 "SSL certificate OpenSSL verify result: self-signed certificate (18)".
  EXPECT_TRUE(response.error().debug().starts_with(R"(Error(Tls(")")) << response.error().debug();
  EXPECT_NE(response.error().display().find("self-signed certificate"), std::string::npos)
      << response.error().display();
  EXPECT_TRUE(server_->requests().empty());
}

}  // namespace
}  // namespace veldcast::http
