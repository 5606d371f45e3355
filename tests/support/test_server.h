#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veldcast::testing {

// A request as a loopback test server received it.
struct RecordedRequest {
  int connection = 0;  // the server's number for the connection it came on
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;

  // The value of the first field called `name` (regardless of case).
  std::optional<std::string> header(std::string_view name) const;
};

// A server from tests/servers/ running as a child process on 127.0.0.1 with a
// port of its own choosing. The process is killed when the object goes.
//
// The script prints "port N" when it listens and reads commands on standard
// input: "requests" lists what it received (see tests/servers/http_server.py).
class TestServer {
 public:
  static std::expected<TestServer, std::string> start(std::string_view script,
                                                      std::vector<std::string> arguments = {});

  TestServer(TestServer&& other) noexcept;
  TestServer& operator=(TestServer&& other) noexcept;
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;
  ~TestServer();

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT" + path, with the scheme given.
  std::string url(std::string_view path, std::string_view scheme = "http") const;

  // The requests received so far, in order of arrival.
  std::vector<RecordedRequest> requests();

 private:
  TestServer(pid_t pid, int commands, std::FILE* replies);
  void stop();

  pid_t pid_ = -1;
  int commands_ = -1;             // the server's standard input
  std::FILE* replies_ = nullptr;  // the server's standard output
  std::uint16_t port_ = 0;
};

// A port on 127.0.0.1 that refuses connections: bound, never listened on, and
// held so for the rest of the test process, so that no server started by a test
// running beside it can take the port meanwhile.
std::uint16_t unused_port();

}  // namespace veldcast::testing
