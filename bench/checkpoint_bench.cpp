// What a checkpoint costs a long walk: writes the feed as one checkpoint does
// (render, write, fsync, rename, sync the directory) for feeds of a first
// walk's size and larger, and prints the time of one write and its share of
// the 60 s between two checkpoints, which bounds its share of a walk's time.
//
// Usage: checkpoint_bench [DIRECTORY]   (default: the system's temporary directory)
// The directory should lie on the file system of the real feed: the fsync
// dominates on a disk.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_items.h"
#include "tarnwell/archive_site.h"
#include "tarnwell/channel_metadata.h"
#include "tarnwell/checkpoint_writer.h"

namespace {

using veldcast::bench::episode_item;
using veldcast::Item;

std::vector<Item> items_of(std::uint32_t episodes) {
  std::vector<Item> items;
  for (std::uint32_t i = 0; i < episodes; ++i) {
    items.push_back(episode_item(1098 + i, 1));
    items.push_back(episode_item(1098 + i, 2));
  }
  return items;
}

}  // namespace

int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  const std::filesystem::path directory =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  const std::filesystem::path path = directory / ("checkpoint_bench." + std::to_string(getpid()) + ".xml");
  constexpr int kRepeats = 9;
  const veldcast::tarnwell::ArchiveSite site = veldcast::tarnwell::ArchiveSite::built_in();
  const double interval_ms =
      std::chrono::duration<double, std::milli>(veldcast::tarnwell::CheckpointWriter::kDefaultInterval).count();

  std::printf("checkpoint writes to %s, median of %d\n", directory.c_str(), kRepeats);
  std::printf("%10s %10s %12s %14s\n", "episodes", "feed KiB", "ms/write", "share of 60 s");
  for (const std::uint32_t episodes : {1000u, 5000u, 50000u}) {
    const std::vector<Item> items = items_of(episodes);
    std::vector<double> times;
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
      const auto started = Clock::now();
      // As a checkpoint does: the channel of the items so far, then the write.
      const veldcast::Channel channel = veldcast::tarnwell::make_channel(site, items);
      if (auto written = veldcast::tarnwell::write_checkpoint(path.string(), channel); !written) {
        std::fprintf(stderr, "checkpoint failed: %s\n", written.error().display().c_str());
        return 1;
      }
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("%10u %10ju %12.2f %13.3f%%\n", episodes,
                static_cast<std::uintmax_t>(std::filesystem::file_size(path) / 1024), median,
                100.0 * median / interval_ms);
  }
  std::filesystem::remove(path);
  return 0;
}
