/*
 * Runs the current gtest test a second time, in a child process with user, mount and network
 * namespaces of its own. The parent prepares the config files, arguments, environment and id maps
 * before forking, since nothing may be allocated between fork and exec. The child sets up its
 * namespaces step by step and then executes the same test binary, filtered to the one test and
 * marked by an environment variable. The parent reads the child's output to its end, reaps it and
 * turns the exit status into a PrivateRun.
 */
#include "support/private_network.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"

extern char** environ;

namespace veldcast::testing {
namespace {

constexpr char kMarker[] = "VELDCAST_PRIVATE_NETWORK";
// Exit status by which the child reports a failed setup step; RUN_ALL_TESTS itself gives 0 or 1,
// so a test's own result is not mistaken for it.
constexpr int kNotMade = 77;

// For the child between fork and exec: says why the namespaces could not be
// made, and ends it. Only async-signal-safe calls.
[[noreturn]] void not_made(const char* step) {
  const char* reason = strerrordesc_np(errno);  // unlike strerror, allocates nothing
  const char* parts[] = {step, ": ", reason};
  for (const char* part : parts) {
    if (write(STDOUT_FILENO, part, strlen(part)) < 0) break;
  }
  _exit(kNotMade);
}

// The text goes out in a single write, because the kernel accepts only one write to an id map; a
// short write counts as failure.
bool write_text(const char* path, const char* text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const auto length = static_cast<ssize_t>(strlen(text));
  const bool written = write(fd, text, static_cast<std::size_t>(length)) == length;
  close(fd);
  return written;
}

bool bring_loopback_up() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  strcpy(request.ifr_name, "lo");
  bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  // A new network namespace starts with its loopback down. The flags read above are kept and
  // IFF_UP is added to them; if that read failed, the second ioctl is skipped.
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  close(fd);
  return up;
}

// Puts `replacement` over `path`; a path that does not exist is left so: the
// resolver's defaults (a name server on 127.0.0.1; DNS, then the hosts file)
// serve as well.
bool replace_file(const char* replacement, const char* path) {
  return mount(replacement, path, nullptr, MS_BIND, nullptr) == 0 || errno == ENOENT;
}

// The pointers lead into `texts`, which must outlive them and stay unchanged; the null at the end
// is what execve needs.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

bool in_private_network() { return std::getenv(kMarker) != nullptr; }

// A test has to ask in_private_network() before calling this, or the copy would start a further
// copy of itself.
PrivateRun run_in_private_network(const std::string& resolv_conf) {
  const TemporaryDirectory directory;
  const std::string resolv_path = (directory / "resolv.conf").string();
  const std::string nsswitch_path = (directory / "nsswitch.conf").string();
  write_file(resolv_path, resolv_conf);
  write_file(nsswitch_path, "hosts: files dns\n");

  // Null outside a running test, so this must be called from within one.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::vector<std::string> argv_texts{std::filesystem::read_symlink("/proc/self/exe").string(),
                                      std::string("--gtest_filter=") + test->test_suite_name() + "." +
                                          test->name()};
  std::vector<std::string> env_texts;
  for (char** entry = environ; *entry != nullptr; ++entry) env_texts.emplace_back(*entry);
  env_texts.push_back(std::string(kMarker) + "=1");
  std::vector<char*> argv = pointers_to(argv_texts);
  std::vector<char*> envp = pointers_to(env_texts);
  // For user 1000 this is "0 1000 1": id 0 inside stands for 1000 outside, for a range of one id.
  const std::string uid_map = "0 " + std::to_string(getuid()) + " 1\n";
  const std::string gid_map = "0 " + std::to_string(getgid()) + " 1\n";

  PrivateRun run;
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) {
    run.reason = std::string("pipe: ") + strerror(errno);
    return run;
  }
  const pid_t child = fork();
  if (child < 0) {
    run.reason = std::string("fork: ") + strerror(errno);
    close(output[0]);
    close(output[1]);
    return run;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    dup2(output[1], STDOUT_FILENO);
    dup2(output[1], STDERR_FILENO);
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET) != 0) not_made("unshare");
    // Without privileges, the kernel refuses the gid_map write below until setgroups is denied.
    write_text("/proc/self/setgroups", "deny");
    if (!write_text("/proc/self/uid_map", uid_map.c_str())) not_made("uid_map");
    if (!write_text("/proc/self/gid_map", gid_map.c_str())) not_made("gid_map");
    // Stops mount propagation, so that the bind mounts below stay within this namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) not_made("mount --make-rprivate /");
    if (!bring_loopback_up()) not_made("loopback up");
    if (!replace_file(resolv_path.c_str(), "/etc/resolv.conf")) not_made("bind mount of resolv.conf");
    if (!replace_file(nsswitch_path.c_str(), "/etc/nsswitch.conf")) not_made("bind mount of nsswitch.conf");
    execve(argv[0], argv.data(), envp.data());
    not_made("execve");
  }
  // While the parent held this end open, the read loop would never see the end of the output.
  close(output[1]);
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(output[0], buffer, sizeof buffer)) != 0) {
    if (got > 0) run.output.append(buffer, static_cast<std::size_t>(got));
    if (got < 0 && errno != EINTR) break;
  }
  close(output[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A copy ended by a signal still counts as made, with exit_status -1.
  run.made = !(WIFEXITED(status) && WEXITSTATUS(status) == kNotMade);
  if (!run.made) run.reason = "no user, mount and network namespace of its own here (" + run.output + ")";
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace veldcast::testing
