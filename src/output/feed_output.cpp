#include "output/feed_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace veldcast {
namespace {

constexpr int kMaxLinkHops = 40;
constexpr std::size_t kMaxTemporaryStem = 200;

// The one place where the output's failed system calls become errors: the
// display text is the system's description alone, the debug rendering keeps
// the step that failed.
Error output_error(std::string_view step, int errno_value) {
  Error error = io_error(step, errno_value);
  return Error(error.kind(), system_message(errno_value), error.debug());
}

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
    if (length < 0) return std::unexpected(output_error("Reading link " + path, errno));
    if (static_cast<std::size_t>(length) == target.size()) {
      return std::unexpected(output_error("Reading link " + path, ENAMETOOLONG));
    }
    std::string resolved(target.data(), static_cast<std::size_t>(length));
    path = resolved.starts_with('/') ? resolved : directory_part(path) + resolved;
  }
  return std::unexpected(output_error("Following links of " + path, ELOOP));
}

mode_t current_umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

std::expected<void, Error> close_checked(int fd, std::string_view step) {
  if (close(fd) != 0 && errno != EINTR) return std::unexpected(output_error(step, errno));
  return {};
}

// Best effort: a rename is durable once its directory is synced. The feed is
// already in place when this runs, so a failure here changes nothing.
void sync_directory(const std::string& directory) {
  const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

FeedOutput FeedOutput::standard_output() {
  FeedOutput output;
  output.fd_ = STDOUT_FILENO;
  return output;
}

std::expected<FeedOutput, Error> FeedOutput::open(const std::string& path) {
  if (path.empty()) return std::unexpected(output_error("Opening an empty path", ENOENT));
  FeedOutput output;
  struct stat status {};
  const bool exists = stat(path.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) return std::unexpected(output_error("Looking at " + path, errno));
  if (exists && !S_ISREG(status.st_mode)) {
    // A device, a FIFO or a directory: written in place (a directory refuses).
    // Opened by the path as given, since a link such as /dev/stdout may lead
    // through /proc to a pipe, which has no name that could be followed.
    output.fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (output.fd_ < 0) return std::unexpected(output_error("Opening " + path, errno));
    output.owns_fd_ = true;
    return output;
  }
  if (exists && access(path.c_str(), W_OK) != 0) {
    // The file is replaced rather than written, but only where it could be
    // written: a feed made read-only stays as it is.
    return std::unexpected(output_error("Opening " + path, errno));
  }
  auto destination = follow_links(path);
  if (!destination) return std::unexpected(std::move(destination.error()));
  if (destination->ends_with('/')) {
    return std::unexpected(output_error("Opening " + *destination, EISDIR));
  }

  const std::string directory = directory_part(*destination);
  const std::string name = destination->substr(directory.size());
  std::string temporary = directory + "." + name.substr(0, kMaxTemporaryStem) + ".XXXXXX";
  output.fd_ = mkostemp(temporary.data(), O_CLOEXEC);
  if (output.fd_ < 0) {
    return std::unexpected(output_error("Creating a temporary file for " + *destination, errno));
  }
  output.owns_fd_ = true;
  output.temporary_path_ = std::move(temporary);
  output.destination_ = std::move(*destination);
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

FeedOutput::FeedOutput(FeedOutput&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owns_fd_(std::exchange(other.owns_fd_, false)),
      destination_(std::move(other.destination_)),
      temporary_path_(std::exchange(other.temporary_path_, {})),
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
    mode_ = other.mode_;
    keep_owner_ = other.keep_owner_;
    owner_ = other.owner_;
    group_ = other.group_;
  }
  return *this;
}

FeedOutput::~FeedOutput() { discard(); }

void FeedOutput::discard() {
  if (owns_fd_ && fd_ >= 0) close(fd_);
  fd_ = -1;
  owns_fd_ = false;
  if (!temporary_path_.empty()) unlink(temporary_path_.c_str());
  temporary_path_.clear();
}

std::expected<void, Error> FeedOutput::write(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd_, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(output_error("Writing the feed", errno));
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<void, Error> FeedOutput::commit() {
  if (temporary_path_.empty()) {
    if (!owns_fd_) return {};
    owns_fd_ = false;
    return close_checked(std::exchange(fd_, -1), "Closing the feed output");
  }

  if (keep_owner_) {
    // Keeps the replaced file's owner where the process may; otherwise the new
    // file belongs to the process, as any new file would. Before fchmod, which
    // a change of owner could otherwise undo in part.
    [[maybe_unused]] const int ignored = fchown(fd_, owner_, group_);
  }
  if (fchmod(fd_, mode_) != 0) return std::unexpected(output_error("Setting the feed's permissions", errno));
  if (fsync(fd_) != 0) return std::unexpected(output_error("Syncing the feed", errno));
  owns_fd_ = false;
  if (auto closed = close_checked(std::exchange(fd_, -1), "Closing the feed"); !closed) return closed;
  if (rename(temporary_path_.c_str(), destination_.c_str()) != 0) {
    return std::unexpected(output_error("Renaming the feed over " + destination_, errno));
  }
  temporary_path_.clear();
  sync_directory(directory_part(destination_));
  return {};
}

}  // namespace veldcast
