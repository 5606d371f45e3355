#include "output/feed_output.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "base/wall_clock.h"
#include "output/signal_cleanup.h"

namespace veldcast {
namespace {

constexpr std::string_view kLogTarget = "veldcast";
constexpr int kMaxLinkHops = 40;
constexpr std::size_t kMaxTemporaryStem = 200;
constexpr std::size_t kRandomSuffixLength = 6;
constexpr int kNamingAttempts = 100;

std::string directory_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// `path` with every symbolic link at its end replaced by its target, so that
// the link's target is what gets replaced. A path that does not exist (or
// cannot be looked at) is returned as it is; creating the file reports why.
std::expected<std::string, Error> follow_links(std::string path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    std::vector<char> target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1);
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return std::unexpected(Error::feed_output("Reading link " + path, errno));
    if (static_cast<std::size_t>(length) == target.size()) {
      return std::unexpected(Error::feed_output("Reading link " + path, ENAMETOOLONG));
    }
    std::string resolved(target.data(), static_cast<std::size_t>(length));
    path = resolved.starts_with('/') ? resolved : directory_part(path) + resolved;
  }
  return std::unexpected(Error::feed_output("Following links of " + path, ELOOP));
}

mode_t current_umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

std::expected<void, Error> close_checked(int fd, std::string_view step) {
  if (close(fd) != 0 && errno != EINTR) return std::unexpected(Error::feed_output(step, errno));
  return {};
}

// A directory that refuses the temporary file may hold a feed that is itself
// writable, so the display text says why the directory matters.
Error temporary_file_error(const std::string& destination, int errno_value) {
  const std::string step = "Creating a temporary file for " + destination;
  if (errno_value != EACCES && errno_value != EPERM && errno_value != EROFS) {
    return Error::feed_output(step, errno_value);
  }
  std::string directory = directory_part(destination);
  if (directory.size() > 1) directory.pop_back();
  if (directory.empty()) directory = ".";
  return Error::feed_directory_not_writable(step, errno_value, directory);
}

// Best effort: a rename is durable once its directory is synced. The feed is
// already in place when this runs, so a failure here changes nothing.
void sync_directory(const std::string& directory) {
  const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// ".NAME.XXXXXX" beside `destination`, NAME cut to a length that keeps the
// whole name within the usual limit of 255 bytes.
std::string temporary_name_pattern(const std::string& destination) {
  const std::string directory = directory_part(destination);
  const std::string name = destination.substr(directory.size());
  return directory + "." + name.substr(0, kMaxTemporaryStem) + ".XXXXXX";
}

// Replaces the trailing "XXXXXX" of `pattern` with random letters and digits.
void fill_random_suffix(std::string& pattern) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[kRandomSuffixLength] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Without entropy the name only has to differ from the names tried before.
    static unsigned calls = 0;
    const unsigned seed = static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(unix_seconds_now()) ^
                          (++calls * 2654435761u);
    for (std::size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  for (std::size_t i = 0; i < kRandomSuffixLength; ++i) {
    pattern[pattern.size() - kRandomSuffixLength + i] = kAlphabet[random[i] % (sizeof kAlphabet - 1)];
  }
}

// Gives the open file `fd` the name `path`: directly where the process may,
// else through its /proc entry, as open(2) describes for O_TMPFILE.
int link_open_file(int fd, const std::string& path) {
  if (linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT && errno != EPERM) return -1;
  const std::string proc_entry = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, proc_entry.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
}

// An unnamed file is only of use if it can be named later; without /proc that
// needs a capability the process may lack.
bool can_name_open_files() { return access("/proc/self/fd", X_OK) == 0; }

// Whether fchmod of a file the run itself created, and still owns, failed
// only because its file system cannot store the mode: FAT through FUSE has no
// fchmod (ENOSYS, or EOPNOTSUPP), and the kernel's vfat refuses a mode it
// cannot store (EPERM, which for the file's owner means nothing else).
bool file_system_keeps_no_mode(int errno_value) {
  return errno_value == ENOSYS || errno_value == EOPNOTSUPP || errno_value == EPERM;
}

// The file that this process put in place last, as it left it. The run's own
// feed may be replaced again whatever mode it was given (a strict umask can
// make a new feed read-only): a feed made read-only is one it did not write.
struct PlacedFile {
  dev_t device;
  ino_t inode;
  mode_t mode;
  uid_t owner;
  gid_t group;
};
std::optional<PlacedFile> last_placed_file;

PlacedFile placed_file(const struct stat& status) {
  return {status.st_dev, status.st_ino, status.st_mode & 07777, status.st_uid, status.st_gid};
}

bool placed_by_this_process(const struct stat& status) {
  if (!last_placed_file) return false;
  const PlacedFile file = placed_file(status);
  return file.device == last_placed_file->device && file.inode == last_placed_file->inode &&
         file.mode == last_placed_file->mode && file.owner == last_placed_file->owner &&
         file.group == last_placed_file->group;
}

bool is_standard_output(const struct stat& status) {
  struct stat standard_output {};
  return fstat(STDOUT_FILENO, &standard_output) == 0 && standard_output.st_dev == status.st_dev &&
         standard_output.st_ino == status.st_ino;
}

}  // namespace

bool is_replaced_file(const std::string& path) {
  if (path.empty()) return false;
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return errno == ENOENT;
  return S_ISREG(status.st_mode);
}

FeedOutput FeedOutput::standard_output() {
  FeedOutput output;
  output.fd_ = STDOUT_FILENO;
  return output;
}

std::expected<FeedOutput, Error> FeedOutput::open(const std::string& path) {
  if (path.empty()) return std::unexpected(Error::feed_output("Opening an empty path", ENOENT));
  FeedOutput output;
  struct stat status {};
  const bool exists = stat(path.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) return std::unexpected(Error::feed_output("Looking at " + path, errno));
  if (exists && !S_ISREG(status.st_mode)) {
    // A device, a FIFO or a directory: written in place (a directory refuses).
    // Opened by the path as given, since a link such as /dev/stdout may lead
    // through /proc to a pipe, which has no name that could be followed.
    // A socket has no path that opens, so the process's own standard output
    // (/dev/stdout on a socket) is written through the descriptor it has.
    if (S_ISSOCK(status.st_mode) && is_standard_output(status)) return standard_output();
    output.fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (output.fd_ < 0) return std::unexpected(Error::feed_output("Opening " + path, errno));
    output.owns_fd_ = true;
    return output;
  }
  if (exists && !placed_by_this_process(status) && access(path.c_str(), W_OK) != 0) {
    // The file is replaced rather than written, but only where it could be
    // written: a feed made read-only stays as it is.
    return std::unexpected(Error::feed_output("Opening " + path, errno));
  }
  auto destination = follow_links(path);
  if (!destination) return std::unexpected(std::move(destination.error()));
  if (destination->ends_with('/')) {
    return std::unexpected(Error::feed_output("Opening " + *destination, EISDIR));
  }

  output.destination_ = std::move(*destination);
  if (auto created = output.create_temporary(); !created) return std::unexpected(std::move(created.error()));
  if (exists) {
    output.mode_ = status.st_mode & 07777;
    output.keep_owner_ = true;
    output.owner_ = status.st_uid;
    output.group_ = status.st_gid;
  } else {
    output.mode_ = 0666 & ~current_umask();
  }
  return output;
}

// An unnamed file in the destination's directory where the file system allows
// one, else a named one, registered for removal on a stopping signal.
std::expected<void, Error> FeedOutput::create_temporary() {
  const std::string directory = directory_part(destination_);
  fd_ = ::open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd_ >= 0 && can_name_open_files()) {
    owns_fd_ = true;
    unnamed_ = true;
    return {};
  }
  if (fd_ >= 0) close(fd_);
  // Any refusal (no O_TMPFILE on this file system, but also a missing
  // directory or permission) leads here; mkostemp then reports the real fault.
  std::string temporary = temporary_name_pattern(destination_);
  const SignalsHeld held;
  fd_ = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd_ < 0) return std::unexpected(temporary_file_error(destination_, errno));
  owns_fd_ = true;
  set_temporary_path(std::move(temporary));
  return {};
}

// Gives the unnamed file a name beside the destination, so it can be renamed.
std::expected<void, Error> FeedOutput::name_temporary() {
  for (int attempt = 0; attempt < kNamingAttempts; ++attempt) {
    std::string temporary = temporary_name_pattern(destination_);
    fill_random_suffix(temporary);
    const SignalsHeld held;
    if (link_open_file(fd_, temporary) == 0) {
      unnamed_ = false;
      set_temporary_path(std::move(temporary));
      return {};
    }
    if (errno != EEXIST) {
      return std::unexpected(Error::feed_output("Naming the temporary file of the feed", errno));
    }
  }
  return std::unexpected(Error::feed_output("Naming the temporary file of the feed", EEXIST));
}

// Keeps the replaced file's owner and group where the process may, else its
// group alone (a member of the group may give it to a file of its own);
// otherwise the new file belongs to the process, as any new file would. After
// fchmod: once the file is given away, the process may no longer set its mode
// (without CAP_FOWNER). A change of owner may clear the set-user-ID and
// set-group-ID bits, which a feed does not carry.
void FeedOutput::keep_owner_and_group() {
  if (fchown(fd_, owner_, group_) == 0) return;
  [[maybe_unused]] const int ignored = fchown(fd_, static_cast<uid_t>(-1), group_);
}

void FeedOutput::set_temporary_path(std::string path) {
  temporary_path_ = std::move(path);
  remove_on_signal(temporary_path_);
}

void FeedOutput::drop_temporary_path() {
  forget_removal_on_signal();
  temporary_path_.clear();
}

FeedOutput::FeedOutput(FeedOutput&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owns_fd_(std::exchange(other.owns_fd_, false)),
      destination_(std::move(other.destination_)),
      temporary_path_(std::exchange(other.temporary_path_, {})),
      unnamed_(std::exchange(other.unnamed_, false)),
      mode_(other.mode_),
      keep_owner_(other.keep_owner_),
      owner_(other.owner_),
      group_(other.group_) {}

FeedOutput& FeedOutput::operator=(FeedOutput&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = std::exchange(other.fd_, -1);
    owns_fd_ = std::exchange(other.owns_fd_, false);
    destination_ = std::move(other.destination_);
    temporary_path_ = std::exchange(other.temporary_path_, {});
    unnamed_ = std::exchange(other.unnamed_, false);
    mode_ = other.mode_;
    keep_owner_ = other.keep_owner_;
    owner_ = other.owner_;
    group_ = other.group_;
  }
  return *this;
}

FeedOutput::~FeedOutput() { discard(); }

// An unnamed file vanishes with its descriptor; a named one is removed.
void FeedOutput::discard() {
  if (owns_fd_ && fd_ >= 0) close(fd_);
  fd_ = -1;
  owns_fd_ = false;
  unnamed_ = false;
  if (!temporary_path_.empty()) {
    const SignalsHeld held;
    unlink(temporary_path_.c_str());
    drop_temporary_path();
  }
}

std::expected<void, Error> FeedOutput::write(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd_, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(Error::feed_output("Writing the feed", errno));
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<void, Error> FeedOutput::commit() {
  if (destination_.empty()) {
    if (!owns_fd_) return {};
    owns_fd_ = false;
    return close_checked(std::exchange(fd_, -1), "Closing the feed output");
  }

  if (fchmod(fd_, mode_) != 0) {
    if (!file_system_keeps_no_mode(errno)) {
      return std::unexpected(Error::feed_output("Setting the feed's permissions", errno));
    }
    LOG_DEBUG(kLogTarget, "The file system of " + destination_ + " cannot store the permission bits (" +
                              system_message(errno) + "); the feed has the mode the file system gives");
  }
  if (keep_owner_) keep_owner_and_group();
  if (fsync(fd_) != 0) return std::unexpected(Error::feed_output("Syncing the feed", errno));
  struct stat placed {};
  const bool placed_known = fstat(fd_, &placed) == 0;
  if (unnamed_) {
    if (auto named = name_temporary(); !named) return named;
  }
  owns_fd_ = false;
  if (auto closed = close_checked(std::exchange(fd_, -1), "Closing the feed"); !closed) return closed;
  {
    const SignalsHeld held;
    if (rename(temporary_path_.c_str(), destination_.c_str()) != 0) {
      return std::unexpected(Error::feed_output("Renaming the feed over " + destination_, errno));
    }
    temporary_path_.clear();
    registered_file_became_feed();
  }
  last_placed_file = placed_known ? std::optional(placed_file(placed)) : std::nullopt;
  sync_directory(directory_part(destination_));
  destination_.clear();  // committed: nothing more to do
  return {};
}

}  // namespace veldcast
