#!/bin/sh
# Walks EPISODES published episodes (default 200) against the loopback demo archive,
# which pauses DELAY_MS (default 20) before every answer, and prints the run's
# overhead per episode above the floor of three delayed requests per episode.
# Usage: bench/sync_bench.sh [path/to/veldcast]
set -eu
cd "$(dirname "$0")/.."
. ./scripts/lib.sh
binary="${1:-build/veldcast}"
episodes="${EPISODES:-200}"
delay_ms="${DELAY_MS:-20}"

work="$(mktemp -d)"
trap 'stop_archive; rm -rf "$work"' EXIT INT TERM
start_archive --demo "$episodes" --delay-ms "$delay_ms"

start=$(date +%s%N)
"$binary" -q "$work/feed.xml"
end=$(date +%s%N)

items=$(grep -c "<item>" "$work/feed.xml")
awk -v ns=$((end - start)) -v n="$episodes" -v d="$delay_ms" -v items="$items" 'BEGIN {
  total_ms = ns / 1e6
  floor_ms = n * 3 * d
  printf "episodes: %d (items written: %d)\n", n, items
  printf "run time: %.0f ms; floor (3 x %d ms per episode, plus the future record): %d ms\n", total_ms, d, floor_ms + d
  printf "overhead per episode: %.2f ms\n", (total_ms - floor_ms - d) / n
}'
