/*
 * Starts a Python server script as a child process and talks to it over two pipes, one to its
 * standard input and one from its standard output. Starting succeeds once the script has announced
 * its port; after that, each query writes a command and reads reply lines up to "end". The
 * TestServer object owns the process and both pipe ends, and a move hands them over, so that
 * exactly one object kills and reaps the server. A separate helper provides a port on which
 * nothing listens.
 */
#include "support/test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace veldcast::testing {
namespace {

// The Debian interpreter, not whichever python3 comes first on PATH.
constexpr const char kPython[] = "/usr/bin/python3";
constexpr int kStartTimeoutMs = 20000;

// Reads errno, so it has to be called before another call can change it.
std::string system_failure(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Gives nullopt only when the stream ends before any character; an empty line gives an empty
// string, and a last line without a line feed is still returned.
std::optional<std::string> read_line(std::FILE* stream) {
  std::string line;
  int c;
  while ((c = std::fgetc(stream)) != EOF && c != '\n') line += static_cast<char>(c);
  if (c == EOF && line.empty()) return std::nullopt;
  return line;
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    // On the last part `end` is npos, and substr cuts the huge length down to what is left. Empty
    // parts are kept: "a,,b" split at commas gives "a", "" and "b".
    parts.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Fields are separated by tabs: connection number, method, target, then one "Name: value" per
// header. A line with fewer than three fields makes at() throw. Each header is split at its first
// ": ", so its value may contain another.
RecordedRequest parse_recorded(const std::string& line) {
  const std::vector<std::string> fields = split(line, '\t');
  RecordedRequest request;
  request.connection = std::atoi(fields.at(0).c_str());
  request.method = fields.at(1);
  request.target = fields.at(2);
  for (std::size_t i = 3; i < fields.size(); ++i) {
    const std::size_t colon = fields[i].find(": ");
    request.headers.emplace_back(fields[i].substr(0, colon), fields[i].substr(colon + 2));
  }
  return request;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    // The sizes are compared first, since strncasecmp alone would also accept a longer field that
    // merely begins with `name`.
    if (field.size() == name.size() && strncasecmp(field.c_str(), name.data(), name.size()) == 0) {
      return value;
    }
  }
  return std::nullopt;
}

std::expected<TestServer, std::string> TestServer::start(std::string_view script,
                                                         std::vector<std::string> arguments) {
  // Requests to the test servers never go through a proxy the machine may name.
  setenv("no_proxy", "127.0.0.1", 1);

  std::vector<std::string> argv_texts{
      kPython, std::string(VELDCAST_SOURCE_DIR) + "/tests/servers/" + std::string(script)};
  argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : argv_texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  int to_server[2];
  int from_server[2];
  if (pipe2(to_server, O_CLOEXEC) != 0) return std::unexpected(system_failure("pipe2"));
  if (pipe2(from_server, O_CLOEXEC) != 0) return std::unexpected(system_failure("pipe2"));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 stay open across exec, while the original pipe ends close there. The
  // server thus holds no write end of its own standard input and sees its end when the parent
  // closes it.
  posix_spawn_file_actions_adddup2(&actions, to_server[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_server[1], STDOUT_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, kPython, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(to_server[0]);
  close(from_server[1]);
  if (spawned != 0) {
    close(to_server[1]);
    close(from_server[0]);
    // posix_spawn returns its error number instead of setting errno, where system_failure looks
    // for it; it is stored after the closes, which could overwrite it.
    errno = spawned;
    return std::unexpected(system_failure("posix_spawn"));
  }

  // From here on the object owns the process and both pipe ends, so each early return below also
  // stops the server.
  TestServer server(pid, to_server[1], fdopen(from_server[0], "r"));
  pollfd ready{from_server[0], POLLIN, 0};
  // Polling the bare descriptor is sound only because nothing has been read through the stream
  // yet, so no data can sit in its buffer. A server that exits early also wakes the poll;
  // read_line then finds the end, and the error says "(no output)".
  if (poll(&ready, 1, kStartTimeoutMs) != 1) {
    return std::unexpected("the server did not announce its port");
  }
  const std::optional<std::string> announcement = read_line(server.replies_);
  if (!announcement || !announcement->starts_with("port ")) {
    return std::unexpected("the server did not start: " + announcement.value_or("(no output)"));
  }
  // Skips the five characters of "port ", so "port 8080" gives 8080.
  server.port_ = static_cast<std::uint16_t>(std::atoi(announcement->c_str() + 5));
  return server;
}

TestServer::TestServer(pid_t pid, int commands, std::FILE* replies)
    : pid_(pid), commands_(commands), replies_(replies) {}

TestServer::TestServer(TestServer&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      commands_(std::exchange(other.commands_, -1)),
      replies_(std::exchange(other.replies_, nullptr)),
      port_(other.port_) {}

// The server held so far is stopped before the other one is taken over; without the self-check, a
// self-move would kill the server it should keep.
TestServer& TestServer::operator=(TestServer&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = std::exchange(other.pid_, -1);
    commands_ = std::exchange(other.commands_, -1);
    replies_ = std::exchange(other.replies_, nullptr);
    port_ = other.port_;
  }
  return *this;
}

TestServer::~TestServer() { stop(); }

// Can run repeatedly and on a moved-from object, since each member is reset once released. The
// test for a positive pid matters: kill with -1 would signal every process the user may reach.
// Waiting after SIGKILL leaves no zombie behind.
void TestServer::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  if (commands_ >= 0) close(commands_);
  commands_ = -1;
  if (replies_ != nullptr) std::fclose(replies_);
  replies_ = nullptr;
}

std::string TestServer::url(std::string_view path, std::string_view scheme) const {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Blocks until the server has sent "end" or closed its output. If the command cannot be written,
// the list is empty, just as when no request has arrived.
std::vector<RecordedRequest> TestServer::requests() {
  static constexpr std::string_view kCommand = "requests\n";
  std::vector<RecordedRequest> received;
  if (write(commands_, kCommand.data(), kCommand.size()) != static_cast<ssize_t>(kCommand.size())) {
    return received;
  }
  while (std::optional<std::string> line = read_line(replies_)) {
    if (*line == "end") break;
    received.push_back(parse_recorded(*line));
  }
  return received;
}

std::uint16_t unused_port() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port at bind; getsockname then reads back which one it
  // was.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // Not closed: a port released here could be bound by the next server.
  return ntohs(address.sin_port);
}

}  // namespace veldcast::testing
