// A library for LD_PRELOAD that makes chosen system calls of the program under
// test fail, or stops the program by a signal just before one of them. Faults
// are chosen by the environment variable VELDCAST_FAULT, a comma-separated list
// of rules CALL:NTH:ACTION:
//   CALL    write    write() to a regular file (the logger's and the pipes'
//                    writes are not counted)
//           fsync, rename
//           linkat   any linkat(); flink: linkat() of a descriptor (AT_EMPTY_PATH)
//           tmpfile  open()/openat() with O_TMPFILE
//           fchmod, fchown
//           fread    the program's fread() (the earlier feed is read so); an
//                    error makes it read nothing, as at the end of the file
//   NTH     1 for the first such call, 2 for the second..., or * for every one
//   ACTION  EIO, ENOSPC, ENOENT, EOPNOTSUPP, ENOSYS or EPERM: the call fails
//           with that error;
//           KILL, TERM, INT or HUP: that signal is sent to the process, and
//           once the process has taken it (it is no longer pending; the
//           program takes its signals on a thread of its own), the call goes
//           on if the process is still there;
//           STALL: the call waits three seconds, then goes on (a slow disk)
// Example: VELDCAST_FAULT=tmpfile:*:EOPNOTSUPP,write:1:TERM
//
// The environment variable VELDCAST_FAKE_NOW, a number of Unix seconds, sets
// the wall clock instead: clock_gettime(CLOCK_REALTIME) and time() report that
// instant (and every other clock stays as it is). On the 32-bit ports glibc has
// two of each call, one for a 32-bit time_t and one for a 64-bit time_t
// (__clock_gettime64, __time64, which a program built with _TIME_BITS=64
// calls); this library answers both, the 32-bit ones as glibc does for an
// instant past 2038-01-19T03:14:07Z: they fail with EOVERFLOW. This file is
// therefore built with the system's own time_t and off_t, so that the names
// below are the calls of that width, not the 64-bit calls.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__USE_TIME_BITS64) && __TIMESIZE == 32
#error "built with _TIME_BITS=64, clock_gettime and time here would be the 64-bit calls"
#endif

namespace {

enum Call { kWrite, kFsync, kRename, kLinkat, kFlink, kTmpfile, kFchmod, kFchown, kFread, kCallCount };

struct Rule {
  Call call;
  long nth;  // 0: every call
  int error;
  int signal;
  bool stall;
};

constexpr int kMaxRules = 8;
Rule rules[kMaxRules];
int rule_count = 0;
long calls_seen[kCallCount] = {};

struct Name {
  const char* text;
  int value;
};

constexpr Name kCalls[] = {{"write", kWrite},   {"fsync", kFsync},     {"rename", kRename},
                           {"linkat", kLinkat}, {"flink", kFlink},     {"tmpfile", kTmpfile},
                           {"fchmod", kFchmod}, {"fchown", kFchown},     {"fread", kFread}};
constexpr Name kErrors[] = {{"EIO", EIO},           {"ENOSPC", ENOSPC}, {"ENOENT", ENOENT},
                            {"EOPNOTSUPP", EOPNOTSUPP}, {"ENOSYS", ENOSYS}, {"EPERM", EPERM}};
constexpr Name kSignals[] = {{"KILL", SIGKILL}, {"TERM", SIGTERM}, {"INT", SIGINT}, {"HUP", SIGHUP}};

template <std::size_t N>
bool look_up(const Name (&names)[N], const char* text, std::size_t length, int& value) {
  for (const Name& name : names) {
    if (std::strlen(name.text) == length && std::strncmp(name.text, text, length) == 0) {
      value = name.value;
      return true;
    }
  }
  return false;
}

[[noreturn]] void refuse(const char* rule) {
  const char prefix[] = "fault_shim: cannot read the rule ";
  ssize_t ignored = ::syscall(SYS_write, 2, prefix, sizeof prefix - 1);
  ignored = ::syscall(SYS_write, 2, rule, std::strlen(rule));
  (void)ignored;
  _exit(125);
}

// One rule "CALL:NTH:ACTION" of `length` characters.
void add_rule(const char* text, std::size_t length) {
  const char* first_colon = static_cast<const char*>(std::memchr(text, ':', length));
  if (first_colon == nullptr || rule_count == kMaxRules) refuse(text);
  const char* nth = first_colon + 1;
  const char* second_colon = static_cast<const char*>(std::memchr(nth, ':', length - static_cast<std::size_t>(nth - text)));
  if (second_colon == nullptr) refuse(text);
  const char* action = second_colon + 1;
  const std::size_t action_length = length - static_cast<std::size_t>(action - text);

  Rule rule{};
  int call = 0;
  if (!look_up(kCalls, text, static_cast<std::size_t>(first_colon - text), call)) refuse(text);
  rule.call = static_cast<Call>(call);
  rule.nth = *nth == '*' ? 0 : std::strtol(nth, nullptr, 10);
  rule.stall = action_length == 5 && std::strncmp(action, "STALL", 5) == 0;
  if (!rule.stall && !look_up(kErrors, action, action_length, rule.error) &&
      !look_up(kSignals, action, action_length, rule.signal)) {
    refuse(text);
  }
  rules[rule_count++] = rule;
}

__attribute__((constructor)) void read_rules() {
  const char* text = std::getenv("VELDCAST_FAULT");
  if (text == nullptr) return;
  while (*text != '\0') {
    const char* end = std::strchr(text, ',');
    const std::size_t length = end == nullptr ? std::strlen(text) : static_cast<std::size_t>(end - text);
    add_rule(text, length);
    text += length + (end == nullptr ? 0 : 1);
  }
}

// Sends `signal_number` to the process and waits, a few seconds at most, until
// some thread has taken it.
void send_and_wait_until_taken(int signal_number) {
  kill(getpid(), signal_number);
  const timespec pause{0, 1000000};
  for (int waited = 0; waited < 5000; ++waited) {
    sigset_t pending;
    if (sigpending(&pending) != 0 || !sigismember(&pending, signal_number)) return;
    nanosleep(&pause, nullptr);
  }
}

void stall() {
  timespec left{3, 0};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// Counts the call; true, with errno set, when it is to fail.
bool fault_for(Call call) {
  const long nth = ++calls_seen[call];
  for (int i = 0; i < rule_count; ++i) {
    const Rule& rule = rules[i];
    if (rule.call != call || (rule.nth != 0 && rule.nth != nth)) continue;
    if (rule.signal != 0) {
      send_and_wait_until_taken(rule.signal);
      continue;
    }
    if (rule.stall) {
      stall();
      continue;
    }
    errno = rule.error;
    return true;
  }
  return false;
}

bool is_regular_file(int fd) {
  // fstat64: fstat fails with EOVERFLOW for a file over 2 GiB on a 32-bit port.
  struct stat64 status {};
  return fstat64(fd, &status) == 0 && S_ISREG(status.st_mode);
}

bool asks_for_tmpfile(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

// The mode argument of an open call, which the caller passes only when the
// flags ask for a new file.
mode_t mode_argument(int flags, va_list arguments) {
  if ((flags & O_CREAT) == 0 && !asks_for_tmpfile(flags)) return 0;
  return static_cast<mode_t>(va_arg(arguments, unsigned));
}

// The instant of VELDCAST_FAKE_NOW, when set.
bool fake_now_set = false;
std::int64_t fake_now = 0;

__attribute__((constructor)) void read_fake_now() {
  const char* text = std::getenv("VELDCAST_FAKE_NOW");
  if (text == nullptr) return;
  char* end = nullptr;
  fake_now = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0') refuse(text);
  fake_now_set = true;
}

// Whether `clock` reads the faked wall clock.
bool is_faked(clockid_t clock) { return fake_now_set && clock == CLOCK_REALTIME; }

// Whether the faked instant fits the system's own time_t.
bool fake_now_fits_time_t() {
  return static_cast<std::int64_t>(static_cast<time_t>(fake_now)) == fake_now;
}

// The layout of struct timespec for a 64-bit time_t on a 32-bit port, which
// __clock_gettime64 fills (little-endian i386 and armhf: the padding follows
// the nanoseconds).
struct Timespec64 {
  std::int64_t tv_sec;
  std::int32_t tv_nsec;
  std::int32_t padding;
};

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  if (is_regular_file(fd) && fault_for(kWrite)) return -1;
  return real(fd, data, size);
}

size_t fread(void* buffer, size_t size, size_t count, FILE* stream) {
  static const auto real = next<size_t (*)(void*, size_t, size_t, FILE*)>("fread");
  if (fault_for(kFread)) return 0;
  return real(buffer, size, count, stream);
}

int fsync(int fd) {
  static const auto real = next<int (*)(int)>("fsync");
  if (fault_for(kFsync)) return -1;
  return real(fd);
}

int rename(const char* from, const char* to) {
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  if (fault_for(kRename)) return -1;
  return real(from, to);
}

int fchmod(int fd, mode_t mode) {
  static const auto real = next<int (*)(int, mode_t)>("fchmod");
  if (fault_for(kFchmod)) return -1;
  return real(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group) {
  static const auto real = next<int (*)(int, uid_t, gid_t)>("fchown");
  if (fault_for(kFchown)) return -1;
  return real(fd, owner, group);
}

int linkat(int from_directory, const char* from, int to_directory, const char* to, int flags) {
  static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
  if ((flags & AT_EMPTY_PATH) != 0 && fault_for(kFlink)) return -1;
  if (fault_for(kLinkat)) return -1;
  return real(from_directory, from, to_directory, to, flags);
}

int open(const char* path, int flags, ...) {
  static const auto real = next<int (*)(const char*, int, ...)>("open");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  if (asks_for_tmpfile(flags) && fault_for(kTmpfile)) return -1;
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  static const auto real = next<int (*)(const char*, int, ...)>("open64");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  if (asks_for_tmpfile(flags) && fault_for(kTmpfile)) return -1;
  return real(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
  static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  if (asks_for_tmpfile(flags) && fault_for(kTmpfile)) return -1;
  return real(directory, path, flags, mode);
}

int clock_gettime(clockid_t clock, struct timespec* now) noexcept {
  static const auto real = next<int (*)(clockid_t, struct timespec*)>("clock_gettime");
  if (!is_faked(clock)) return real(clock, now);
  if (!fake_now_fits_time_t()) {
    errno = EOVERFLOW;
    return -1;
  }
  now->tv_sec = static_cast<time_t>(fake_now);
  now->tv_nsec = 0;
  return 0;
}

time_t time(time_t* now) noexcept {
  static const auto real = next<time_t (*)(time_t*)>("time");
  if (!fake_now_set) return real(now);
  if (!fake_now_fits_time_t()) {
    errno = EOVERFLOW;
    return static_cast<time_t>(-1);
  }
  if (now != nullptr) *now = static_cast<time_t>(fake_now);
  return static_cast<time_t>(fake_now);
}

// Only the ports whose own time_t has 32 bits have the 64-bit calls besides.
#if __TIMESIZE == 32
int __clock_gettime64(clockid_t clock, Timespec64* now) noexcept {
  static const auto real = next<int (*)(clockid_t, Timespec64*)>("__clock_gettime64");
  if (!is_faked(clock)) return real(clock, now);
  *now = Timespec64{fake_now, 0, 0};
  return 0;
}

std::int64_t __time64(std::int64_t* now) noexcept {
  static const auto real = next<std::int64_t (*)(std::int64_t*)>("__time64");
  if (!fake_now_set) return real(now);
  if (now != nullptr) *now = fake_now;
  return fake_now;
}
#endif

}  // extern "C"
