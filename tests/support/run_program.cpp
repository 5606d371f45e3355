#include "support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "support/test_server.h"

extern char** environ;

namespace veldcast::testing {
namespace {

// The test machinery itself failed: nothing sensible can follow.
void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "run_program: %s: %s\n", what, std::strerror(errno));
  std::abort();
}

// The proxy of the archive that a run reaches unless its test names another:
// the loopback demo archive without a single episode. Every record request
// gets its 404 page, so the walk ends at once, as it does when nothing new has
// been published. Started on first use, it lives as long as the test process.
const std::string& archive_without_episodes() {
  static const TestServer server = [] {
    auto started = TestServer::start(
        "../../demo/archive_server.py",
        {"--control", "--episodes", std::string(VELDCAST_TEST_DATA_DIR) + "/archive_without_episodes.json"});
    if (!started) {
      std::fprintf(stderr, "run_program: archive server: %s\n", started.error().c_str());
      std::abort();
    }
    return std::move(*started);
  }();
  static const std::string proxy = server.url("");
  return proxy;
}

// The environment of the program; `err_fd` is the standard error it gets.
std::vector<std::string> child_environment(const ProgramRun& run, int err_fd) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const char* name : {"http_proxy", "https_proxy"}) variables[name] = archive_without_episodes();
  for (const char* name : {"no_proxy", "NO_PROXY"}) variables.erase(name);
  for (const auto& [name, value] : run.environment) {
    if (value) {
      variables[name] = *value;
    } else {
      variables.erase(name);
    }
  }
  if (run.stderr_is_journal_stream) {
    struct stat status {};
    check(fstat(err_fd, &status) == 0, "fstat");
    variables["JOURNAL_STREAM"] = std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
  }
  std::vector<std::string> entries;
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  return entries;
}

// Whether every directory from the root down to `directory` lets any user pass.
bool searchable_by_everyone(const std::filesystem::path& directory) {
  for (std::filesystem::path path = directory;; path = path.parent_path()) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) return false;
    if (path == path.parent_path()) return true;
  }
}

// A copy of `executable` in `directory`, both made readable and runnable by any user.
std::string copy_runnable_by_everyone(const std::string& executable, const TemporaryDirectory& directory) {
  namespace fs = std::filesystem;
  const fs::path copy = directory / fs::path(executable).filename().string();
  fs::copy_file(executable, copy);
  const fs::perms everyone = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(directory.path(), everyone);
  fs::permissions(copy, everyone);
  if (!searchable_by_everyone(directory.path())) {
    std::fprintf(stderr, "run_program: %s: not every user may enter it\n", directory.path().c_str());
    std::abort();
  }
  return copy.string();
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Reads both descriptors (-1: none) to their end. A pseudo-terminal's master reports EIO
// once the last slave descriptor is closed; that is its end. A timed signal is
// sent to `child` when it is due, and each conditional one when its condition holds.
void drain(int out_fd, int err_fd, std::string& out, std::string& err, pid_t child,
           const std::optional<ProgramRun::TimedSignal>& timed_signal,
           const std::vector<ProgramRun::SignalWhen>& signals_when) {
  using Clock = std::chrono::steady_clock;
  constexpr int kConditionPollMilliseconds = 10;
  std::size_t next_conditional = 0;
  // A flag and a time, not an optional time: g++ 12 for 32-bit ARM takes the
  // optional's value for possibly uninitialized (-Wmaybe-uninitialized).
  bool signal_pending = timed_signal.has_value();
  const Clock::time_point signal_due = signal_pending ? Clock::now() + timed_signal->after : Clock::time_point{};
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_count = (out_fd >= 0 ? 1 : 0) + (err_fd >= 0 ? 1 : 0);
  while (open_count > 0) {
    int timeout = -1;
    if (signal_pending) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(signal_due - Clock::now()).count();
      if (left <= 0) {
        kill(child, timed_signal->signal);
        signal_pending = false;
        continue;
      }
      timeout = static_cast<int>(left);
    }
    if (next_conditional < signals_when.size()) {
      if (const ProgramRun::SignalWhen& next = signals_when[next_conditional]; next.condition()) {
        kill(child, next.signal);
        if (next.repeat != 0) {
          if (next.repeat_after.count() > 0) std::this_thread::sleep_for(next.repeat_after);
          kill(child, next.repeat);
        }
        ++next_conditional;
        continue;
      }
      timeout = timeout < 0 ? kConditionPollMilliseconds : std::min(timeout, kConditionPollMilliseconds);
    }
    if (poll(fds, 2, timeout) < 0) {
      if (errno == EINTR) continue;
      check(false, "poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

// A pseudo-terminal pair, both ends closed on exec; output keeps "\n" as it is.
void open_terminal(int& master, int& slave) {
  check(openpty(&master, &slave, nullptr, nullptr, nullptr) == 0, "openpty");
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  termios settings{};
  check(tcgetattr(slave, &settings) == 0, "tcgetattr");
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  check(tcsetattr(slave, TCSANOW, &settings) == 0, "tcsetattr");
}

// Standard output for the program: the end it writes and the end read back (-1: none).
void open_standard_output(const ProgramRun& run, int& read_end, int& write_end) {
  if (!run.stdout_file.empty()) {
    read_end = -1;
    write_end = open(run.stdout_file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    check(write_end >= 0, "open stdout_file");
    return;
  }
  int ends[2];
  switch (run.stdout_kind) {
    case ProgramRun::Stdout::kPipe:
      check(pipe2(ends, O_CLOEXEC) == 0, "pipe2");
      break;
    case ProgramRun::Stdout::kSocket:
      check(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0, "socketpair");
      break;
    case ProgramRun::Stdout::kTerminal:
      open_terminal(ends[0], ends[1]);
      break;
  }
  read_end = ends[0];
  write_end = ends[1];
  if (run.stdout_reader_gone) {
    close(read_end);
    read_end = -1;
  }
}

}  // namespace

ProgramResult run_program(const ProgramRun& run) {
  std::vector<std::string> argv_texts{run.executable};
  argv_texts.insert(argv_texts.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv = pointers_to(argv_texts);
  const std::string directory = run.working_directory.string();
  std::optional<TemporaryDirectory> copy_directory;
  std::string executable = run.executable;
  if (run.user) executable = copy_runnable_by_everyone(run.executable, copy_directory.emplace());

  int out_read = -1;
  int out_write = -1;
  open_standard_output(run, out_read, out_write);
  int err_read = -1;
  int err_write = -1;
  if (run.stderr_on_terminal) {
    open_terminal(err_read, err_write);
  } else {
    int err_pipe[2];
    check(pipe2(err_pipe, O_CLOEXEC) == 0, "pipe2");
    err_read = err_pipe[0];
    err_write = err_pipe[1];
  }
  std::vector<std::string> env_texts = child_environment(run, err_write);
  std::vector<char*> envp = pointers_to(env_texts);

  const pid_t child = fork();
  check(child >= 0, "fork");
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    if (run.umask) ::umask(*run.umask);
    if (run.user && (setgroups(run.groups.size(), run.groups.data()) != 0 || setgid(*run.user) != 0 ||
                     setuid(*run.user) != 0)) {
      _exit(126);
    }
    if (run.file_size_limit) {
      const rlimit limit{*run.file_size_limit, *run.file_size_limit};
      signal(SIGXFSZ, SIG_IGN);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    // The stopping signals as a fresh login session has them, whatever the
    // test runner was started with (nohup, a background job).
    for (int stopping : {SIGHUP, SIGINT, SIGTERM}) signal(stopping, SIG_DFL);
    close(STDIN_FILENO);
    dup2(out_write, STDOUT_FILENO);
    dup2(err_write, STDERR_FILENO);
    execve(executable.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out_write);
  close(err_write);

  ProgramResult result;
  drain(out_read, err_read, result.out, result.err, child, run.timed_signal, run.signals_when);

  int status = 0;
  while (waitpid(child, &status, 0) < 0) check(errno == EINTR, "waitpid");
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

ProgramResult run_veldcast(std::vector<std::string> args, const std::filesystem::path& working_directory) {
  ProgramRun run;
  run.args = std::move(args);
  run.working_directory = working_directory;
  return run_program(run);
}

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "veldcast-test-XXXXXX").string();
  check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

}  // namespace veldcast::testing
