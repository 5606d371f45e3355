#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"

namespace veldcast {

// Where the feed goes. A regular file, or a path that does not exist yet, is
// replaced atomically: the text goes to a temporary file in the destination's
// directory, and commit() syncs it and renames it over the destination, so a
// reader sees the old feed or the new one, never a part. Standard output, a
// device or a FIFO is written in place (the process's standard output on a
// socket, named as /dev/stdout, through the descriptor it already has). A symbolic link is followed: its target
// is replaced and the link stays a link.
//
// The temporary file has no name while it is written (O_TMPFILE): a process
// killed meanwhile leaves nothing behind. It is linked to a name of the form
// ".NAME.XXXXXX" just before the rename. Where the file system refuses unnamed
// files, it is a named one from the start. A named temporary file is removed
// when SIGTERM, SIGINT or SIGHUP stops the run (see signal_cleanup.h).
//
// Errors of every operation carry the system's description of the failure as
// their display text; the debug rendering names the failed step. A directory
// that refuses the temporary file (no permission, a read-only file system) is
// named in the display text too, with the reason it must be writable.
// True when FeedOutput::open(path) would replace a file (a regular file, or
// none yet) rather than write a device, a FIFO or a socket in place.
bool is_replaced_file(const std::string& path);

class FeedOutput {
 public:
  static FeedOutput standard_output();

  // Prepares `path` for the feed; for a file to be replaced this creates the
  // temporary file, so a missing directory, a missing permission (on the
  // directory, or on an existing file, which must be writable although it is
  // replaced, unless this process put it in place itself, as the run's
  // checkpoints do, and it is still as it was left), a directory of that name
  // or an empty path fail here, before anything is written.
  static std::expected<FeedOutput, Error> open(const std::string& path);

  FeedOutput(FeedOutput&& other) noexcept;
  FeedOutput& operator=(FeedOutput&& other) noexcept;
  FeedOutput(const FeedOutput&) = delete;
  FeedOutput& operator=(const FeedOutput&) = delete;
  // Removes a temporary file that was not committed; the destination keeps its content.
  ~FeedOutput();

  // Writes all of `text`.
  std::expected<void, Error> write(std::string_view text);

  // Makes what was written the destination's content. A replaced file gets the
  // permission bits of the file it replaces (0666 less the umask for a new one)
  // where its file system can store them (FAT cannot: the feed then has the
  // mode the file system gives, and a DEBUG line says so), and then its owner
  // and group, or its group alone, where the process may give them; it is
  // synced to disk before the rename. On failure the destination keeps
  // its earlier content and the temporary file is removed.
  std::expected<void, Error> commit();

 private:
  FeedOutput() = default;
  void discard();

  std::expected<void, Error> create_temporary();
  std::expected<void, Error> name_temporary();
  void keep_owner_and_group();
  void set_temporary_path(std::string path);
  void drop_temporary_path();

  int fd_ = -1;
  bool owns_fd_ = false;
  std::string destination_;     // the file that commit() replaces; empty when written in place
  std::string temporary_path_;  // the temporary file's name while it has one, else empty
  bool unnamed_ = false;        // fd_ is an O_TMPFILE file that has no name yet
  mode_t mode_ = 0;
  bool keep_owner_ = false;
  uid_t owner_ = 0;
  gid_t group_ = 0;
};

}  // namespace veldcast
