// The entry point: one run of veldcast is one update of the feed.
#include <sysexits.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/build_info.h"
#include "base/elapsed_time.h"
#include "base/file_handle.h"
#include "base/logging.h"
#include "base/program.h"
#include "base/stop_request.h"
#include "cli/cli.h"
#include "cli/progress_line.h"
#include "output/earlier_feed.h"
#include "output/feed_output.h"
#include "output/output_check.h"
#include "output/publish_feed.h"
#include "output/signal_cleanup.h"
#include "tarnwell/archive_site.h"
#include "tarnwell/checkpoint_writer.h"
#include "tarnwell/http_archive.h"
#include "tarnwell/sync.h"
#include "tarnwell/walk_observers.h"

namespace veldcast {
namespace {

constexpr std::string_view kLogTarget = "veldcast";

// The feed was written, but the walk over the archive ended in a way that needs
// attention (the archive could not be reached); a later run may do better.
constexpr int kExitTryAgainLater = EX_TEMPFAIL;

std::string long_version_text() {
  return std::string(kProgramVersion) + " [" + SOURCE_REVISION + "] " + BUILD_TIME;
}

void print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

int end_early(const cli::ParseExit& exit) {
  print(exit.to_stdout ? stdout : stderr, exit.text);
  return exit.status;
}

// The earlier feed: the input path if given, else the output path where it
// could hold one. A file that cannot be opened means there is none, silently.
FileHandle earlier_feed_of_run(const std::optional<std::string>& input,
                               const std::optional<std::string>& output_path) {
  if (input) return open_earlier_feed(cli::strip_file_url(*input));
  if (!output_path) return nullptr;
  return open_implied_earlier_feed(*output_path);
}

// Whether the feed is a file to be replaced, rather than standard output, a
// device or a FIFO written in place.
bool feed_is_replaced_file(const std::optional<std::string>& output_path) {
  return output_path && *output_path != "-" && is_replaced_file(*output_path);
}

// Checkpoints along the walk, for a feed that is a file to be replaced.
std::optional<tarnwell::CheckpointWriter> checkpoints_of_run(const std::optional<std::string>& output_path,
                                                             const tarnwell::ArchiveSite& site,
                                                             std::chrono::steady_clock::time_point start) {
  if (!feed_is_replaced_file(output_path)) return std::nullopt;
  return tarnwell::CheckpointWriter(*output_path, site, start);
}

// The WARN line of a run that a signal stopped, once its final write is over.
void log_stop(int signal_number, std::uint32_t added, bool written) {
  const std::string episodes = std::to_string(added) + (added == 1 ? " new episode" : " new episodes");
  LOG_WARN(kLogTarget, std::string("Stopped by ") + stopping_signal_name(signal_number) + "; " +
                           (written ? "the feed keeps the " + episodes + " found so far"
                                    : "the " + episodes + " found so far could not be written"));
}

// The line of a run whose output cannot be opened, which ends it with status 1.
void print_output_error(const std::string& output_path, const Error& error) {
  print(stderr, "Error opening feed output " + output_path + ": " + error.display() + "\n");
}

std::expected<FeedOutput, Error> open_feed_output(const std::optional<std::string>& output_path) {
  if (!output_path) {
    LOG_DEBUG(kLogTarget, "Using default for feed output");
    return FeedOutput::standard_output();
  }
  if (*output_path == "-") {
    LOG_DEBUG(kLogTarget, "Using stdout for feed output");
    return FeedOutput::standard_output();
  }
  LOG_DEBUG(kLogTarget, "Opening " + *output_path + " for feed output");
  return FeedOutput::open(*output_path);
}

// The run's final write of the feed. False, after an ERROR line, when it
// failed; an earlier feed file is then left as it was.
bool write_final_feed(const Channel& channel, FeedOutput& output) {
  auto published = publish_feed(channel, output);
  if (published) return true;
  const bool not_made = published.error().step == PublishStep::kPrepare;
  LOG_ERROR(kLogTarget, (not_made ? "Error creating feed " : "Error writing feed ") +
                            published.error().error.display());
  return false;
}

void log_execution_time(std::chrono::steady_clock::time_point start) {
  using std::chrono::duration_cast, std::chrono::milliseconds, std::chrono::steady_clock;
  LOG_DEBUG(kLogTarget, "Execution time: " +
                            seconds_text(duration_cast<milliseconds>(steady_clock::now() - start)) + "s");
}

int real_main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  // Before any other thread starts, so that every thread has the stopping signals blocked.
  start_signal_handling();
  // A reader that goes away makes writes fail with EPIPE instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string long_version = long_version_text();

  auto command_line = cli::parse_command_line(std::vector<std::string>(argv, argv + argc));
  if (!command_line) return end_early(command_line.error());

  init_logging(command_line->verbosity, command_line->quiet);

  if (command_line->version) {
    print(stderr, std::string(kProgramName) + " " + long_version + "\n");
    return 1;
  }

  // The archive that every run walks: the built-in site, over HTTP.
  const tarnwell::ArchiveSite site = tarnwell::ArchiveSite::built_in();
  const std::optional<std::string> output_path = command_line->output.transform(cli::strip_file_url);
  // An output that cannot be opened ends the run before the archive is asked
  // anything, rather than after a walk whose work would be lost; the open that
  // writes the feed judges it again at the end.
  if (output_path && *output_path != "-") {
    if (auto checked = check_feed_output(*output_path); !checked) {
      print_output_error(*output_path, checked.error());
      return 1;
    }
  }
  FileHandle earlier_feed = earlier_feed_of_run(command_line->input, output_path);
  std::optional<tarnwell::CheckpointWriter> checkpoints = checkpoints_of_run(output_path, site, start);
  tarnwell::WalkObservers observers;
  if (checkpoints) observers.add(&*checkpoints);

  // On a terminal a long walk shows a progress line, gone before anything else is written.
  std::optional<cli::ProgressLine> progress;
  if (cli::stderr_takes_progress_line(command_line->quiet)) progress.emplace();
  if (progress) observers.add(&*progress);

  auto synced = tarnwell::sync_channel(site, std::move(earlier_feed), tarnwell::HttpArchive::maker(site), &observers);
  if (progress) progress->finish();
  if (!synced) {
    print(stderr, "Error: " + synced.error().debug() + "\n");
    return 1;
  }
  const tarnwell::WalkEnd& walk_end = synced->walk_end;

  // A stop during the write, as during the walk, lets it finish.
  final_write_begins(!feed_is_replaced_file(output_path));
  auto output = open_feed_output(output_path);
  if (!output) {
    print_output_error(output_path.value_or(""), output.error());
    if (const int stopped_by = final_write_ended(false); stopped_by != 0) {
      log_stop(stopped_by, walk_end.added, false);
      end_by_signal(stopped_by);
    }
    return 1;
  }

  const bool published = write_final_feed(synced->channel, *output);
  const int stopped_by = final_write_ended(published);
  if (stopped_by != 0) log_stop(stopped_by, walk_end.added, published);
  if (walk_end.needs_attention()) LOG_ERROR(kLogTarget, walk_end.attention_message());
  log_execution_time(start);
  // Shells, timeout(1) and service managers see the signal, as they would
  // had it ended the process at once.
  if (stopped_by != 0) end_by_signal(stopped_by);
  if (!published) return 1;
  return walk_end.needs_attention() ? kExitTryAgainLater : 0;
}

}  // namespace
}  // namespace veldcast

int main(int argc, char** argv) {
  const int status = veldcast::real_main(argc, argv);
  // The run's work is done: a signal from now on changes nothing.
  veldcast::hold_signals_to_the_end();
  return status;
}
