// Reads back a rendered feed of many items and prints the scan's throughput and
// the process's peak resident memory; then reads a document whose one start tag
// spans a thousand read chunks, whose time should grow linearly with its size.
//
// Usage: feed_scan_bench [ITEMS]   (default 100000)
//
// The feed is rendered and written by a child process, so that the parent's
// peak memory covers the scan alone: the reader's buffers and the item list.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_items.h"
#include "rss/render_feed.h"
#include "tarnwell/feed_scan.h"

namespace {

using veldcast::bench::episode_item;
using veldcast::Channel;
using veldcast::Item;

bool write_feed(const std::filesystem::path& path, std::uint32_t item_count) {
  Channel channel;
  channel.title = "Ulvane Tarnwell";
  // Two items per episode, in rising order: i = 0 and 1 give episode 1098 hours 1 and 2, i = 2
  // gives episode 1099 hour 1.
  for (std::uint32_t i = 0; i < item_count; ++i) channel.items.push_back(episode_item(1098 + i / 2, 1 + i % 2));
  auto document = veldcast::render_feed(channel);
  if (!document) {
    std::fprintf(stderr, "render_feed failed: %s\n", document.error().display().c_str());
    return false;
  }
  std::ofstream out(path, std::ios::binary);
  out << *document;
  // Flushing before the test brings out errors of buffered writes, such as a full disk; left to
  // the destructor they would go unnoticed.
  return static_cast<bool>(out.flush());
}

bool write_feed_in_child(const std::filesystem::path& path, std::uint32_t item_count) {
  const pid_t child = fork();
  if (child < 0) return false;
  // `_exit` ends the child without running exit handlers or flushing stdio buffers copied from the
  // parent. The feed is complete by then, as `write_feed` has flushed and closed its stream.
  if (child == 0) _exit(write_feed(path, item_count) ? 0 : 1);
  int status = 0;
  // A child killed by a signal, for instance for want of memory, fails `WIFEXITED` and counts as a
  // failed write.
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Seconds to scan a feed whose one enclosure url is `url_bytes` long.
double scan_seconds_with_long_url(const std::filesystem::path& path, std::size_t url_bytes) {
  {
    // The inner block closes the stream before the scan opens the same path; otherwise the end of
    // the document could still sit in the buffer.
    std::ofstream out(path, std::ios::binary);
    out << "<rss><channel><item><enclosure url=\"" << std::string(url_bytes, 'u')
        << "\" length=\"1\"/></item></channel></rss>";
  }
  const auto start = std::chrono::steady_clock::now();
  auto scanned = veldcast::tarnwell::scan_existing_feed(veldcast::FileHandle(std::fopen(path.c_str(), "r")));
  const auto stop = std::chrono::steady_clock::now();
  // A time counts only if the scan delivered the whole url in a single item. Otherwise the result
  // is -1, which no steady clock interval can be.
  if (!scanned || scanned->items.size() != 1 || scanned->items.front().enclosure.url.size() != url_bytes) return -1;
  return std::chrono::duration<double>(stop - start).count();
}

double peak_resident_mib() {
  // The figure is a high-water mark that never falls, so a reading after the scan includes
  // whatever peak came before it. `RUSAGE_SELF` leaves out the child that rendered the feed.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

std::size_t text_bytes(const Item& item) {
  // Adds string lengths, not capacities or the `Item` objects themselves, so the sum is a lower
  // bound for the memory the items take.
  return item.guid.size() + item.title.size() + item.link.size() + item.image_url.size() +
         item.enclosure.url.size() + item.description.size();
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint32_t item_count =
      argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 100000;

  std::string directory_template = (std::filesystem::temp_directory_path() / "feed_scan_bench_XXXXXX").string();
  // `mkdtemp` replaces the six X's in place, so it needs a writable string, and the path may be
  // read from it only after this call.
  if (mkdtemp(directory_template.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path directory = directory_template;
  const std::filesystem::path feed = directory / "feed.xml";
  if (!write_feed_in_child(feed, item_count)) {
    std::fprintf(stderr, "could not write the feed\n");
    std::filesystem::remove_all(directory);
    return 1;
  }
  // Taken now because the long-url runs below overwrite this file.
  const auto file_bytes = std::filesystem::file_size(feed);
  const double peak_before = peak_resident_mib();

  const auto start = std::chrono::steady_clock::now();
  auto scanned = veldcast::tarnwell::scan_existing_feed(veldcast::FileHandle(std::fopen(feed.c_str(), "r")));
  const auto stop = std::chrono::steady_clock::now();
  const double peak_after = peak_resident_mib();

  if (!scanned) {
    std::fprintf(stderr, "scan failed: %s\n", scanned.error().display().c_str());
    return 1;
  }
  std::size_t held = 0;
  const std::vector<Item>& items = scanned->items;
  for (const Item& item : items) held += text_bytes(item);

  const double seconds = std::chrono::duration<double>(stop - start).count();
  const double megabytes = static_cast<double>(file_bytes) / 1e6;
  std::printf("feed_scan: %zu items, %.1f MB read in %.3f s: %.1f MB/s\n", items.size(), megabytes,
              seconds, megabytes / seconds);
  std::printf("peak resident memory: %.1f MiB (%.1f MiB before the scan); item texts held: %.1f MiB\n",
              peak_after, peak_before, static_cast<double>(held) / (1024.0 * 1024.0));

  // The second size is four times the first, so a linear scan takes about four times as long, a
  // quadratic one about sixteen times.
  for (std::size_t mebibytes : {std::size_t{16}, std::size_t{64}}) {
    const double long_url_seconds = scan_seconds_with_long_url(feed, mebibytes << 20);
    std::printf("one start tag of %zu MiB: %.3f s\n", mebibytes, long_url_seconds);
  }
  std::filesystem::remove_all(directory);
  return 0;
}
