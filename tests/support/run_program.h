#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veldcast::testing {

// How to start the program under test. Standard input is closed; SIGHUP,
// SIGINT and SIGTERM have their default actions. The program
// reaches no host beyond this one: http_proxy and https_proxy point at a
// loopback archive that holds no episode (the walk ends on its 404 page, and
// the run with status 0) and no_proxy is removed, unless `environment` says
// otherwise.
struct ProgramRun {
  std::vector<std::string> args;                // without argv[0]
  std::string executable = VELDCAST_BINARY;     // also argv[0]
  std::filesystem::path working_directory;      // empty: the test's own
  // Changes to the test's environment: a value sets the variable, nullopt removes it.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  bool stderr_on_terminal = false;  // standard error is a pseudo-terminal (no CR/LF translation)
  // JOURNAL_STREAM names the device and inode of standard error, as a service
  // manager sets it that connects standard error to the journal.
  bool stderr_is_journal_stream = false;
  bool stdout_reader_gone = false;  // standard output is a pipe whose reader has closed it
  // What standard output is; what is written there comes back in `out` in each case.
  enum class Stdout { kPipe, kSocket, kTerminal };  // a terminal: pseudo-terminal, no CR/LF translation
  Stdout stdout_kind = Stdout::kPipe;
  // Non-empty: standard output is this existing file, opened for writing at its
  // end, and `out` stays empty.
  std::filesystem::path stdout_file;
  // A signal sent to the program once `after` has passed since it was started.
  struct TimedSignal {
    int signal;
    std::chrono::milliseconds after;
  };
  std::optional<TimedSignal> timed_signal;
  // Signals sent to the program in turn, each as soon as its condition holds
  // (asked every 10 ms while the program runs), each followed by `repeat`, when
  // not 0, `repeat_after` later, as senders that signal a process and then its
  // group do.
  struct SignalWhen {
    int signal;
    std::function<bool()> condition;
    int repeat = 0;
    std::chrono::microseconds repeat_after{};
  };
  std::vector<SignalWhen> signals_when;
  std::optional<mode_t> umask;      // the file mode mask; unset: the test's own
  // Runs with this user and group id and the supplementary groups `groups`
  // (none by default); needs root. The executable then runs from a copy that
  // every user may reach (the build directory may lie below one that only its
  // owner may enter); the working directory is entered before the change of
  // user, and must allow that user in.
  std::optional<uid_t> user;
  std::vector<gid_t> groups;
  // Largest file the program may write (RLIMIT_FSIZE); a write beyond it fails
  // with EFBIG, since SIGXFSZ is ignored in the program then.
  std::optional<rlim_t> file_size_limit;
};

struct ProgramResult {
  int exit_status = -1;  // -1 when ended by a signal
  int signal = 0;        // the signal that ended it, or 0
  std::string out;
  std::string err;
};

// Runs the program to its end and collects both output streams.
ProgramResult run_program(const ProgramRun& run);

// Shorthand: runs VELDCAST_BINARY with `args` in `working_directory`.
ProgramResult run_veldcast(std::vector<std::string> args,
                           const std::filesystem::path& working_directory = {});

// A fresh directory under the system's temporary directory, removed with all
// its contents when the object goes.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

}  // namespace veldcast::testing
