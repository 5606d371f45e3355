#!/bin/sh
# The feed round trip with no new episode: veldcast reads back a feed of N items,
# asks the loopback demo archive for the next episode (answered as unpublished)
# and atomically rewrites the feed. For feeds of 1,000, 10,000 and 100,000 items
# (ITEMS overrides the list) it prints, side by side from the same runs, the
# median wall time of that round trip; of the same run writing to standard
# output redirected to a file (no sync to disk, no replaced file to drop); of
# `xmllint --stream --noout` parsing the same file and of `cp` copying it; and
# veldcast's peak resident memory as a multiple of the file's size. RUNS
# (default 5) runs of each, taken in turn. It also checks that the rewritten
# feed equals the one read, lastBuildDate apart.
# Usage: bench/round_trip.sh [path/to/veldcast]
set -eu
cd "$(dirname "$0")/.."
. ./scripts/lib.sh
binary="$(realpath "${1:-build/veldcast}")"
item_counts="${ITEMS:-1000 10000 100000}"
runs="${RUNS:-5}"
for tool in xmllint /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "round_trip.sh needs $tool" >&2; exit 1; }
done

work="$(mktemp -d)"
cleanup() {
  stop_archive
  rm -rf "$work"
}
trap cleanup EXIT
# A signal (also a reader of the output going away) ends the script through its EXIT trap.
trap 'exit 1' HUP INT TERM PIPE

# Serves episodes NEXT and NEXT + 1 (in case NEXT is a number the walk skips)
# as dated next year; the proxy address goes to http_proxy.
serve_next_episodes() {
  next=$1
  future=$(date -u -d "+1 year" +%Y-%m-%d)
  cat >"$work/episodes.json" <<EOF
{"episodes": {
  "$next": {"record": {"id": "1", "title": "Next", "date": "$future", "link": "/archives/show/$next/",
    "abs_file": "http://m/1.mp3", "abs_file_next": "http://m/2.mp3", "abs_img": "http://i/1.jpg", "description": ""}},
  "$((next + 1))": {"record": {"id": "2", "title": "Later", "date": "$future", "link": "/archives/show/$((next + 1))/",
    "abs_file": "http://m/3.mp3", "abs_file_next": "http://m/4.mp3", "abs_img": "http://i/2.jpg", "description": ""}}
}}
EOF
  start_archive --episodes "$work/episodes.json"
}

# Runs a command with its output discarded; appends its wall seconds to FILE_time
# and its peak resident memory in KiB to FILE_rss.
timed() {
  file=$1
  shift
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>"$work/stderr" || {
    echo "failed: $*" >&2
    cat "$work/stderr" >&2
    exit 1
  }
  end=$(date +%s%N)
  echo "$(((end - start) / 1000))" >>"${file}_time"
  tail -n 1 "$work/rss" >>"${file}_rss"
}

median() {
  sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Whether two feeds are equal apart from the text of lastBuildDate (fixed length).
same_but_build_date() {
  [ "$(wc -c <"$1")" -eq "$(wc -c <"$2")" ] || return 1
  cmp -s "$1" "$2" && return 0
  differing=$(cmp -l "$1" "$2" | awk '{ print $1 }')
  at=$(grep -bo "<lastBuildDate>" "$1" | head -n 1 | cut -d: -f1)
  for byte in $differing; do
    [ "$byte" -gt $((at + 15)) ] && [ "$byte" -le $((at + 15 + 31)) ] || return 1
  done
}

# The channel without items, exactly as veldcast writes it.
serve_next_episodes 1098
"$binary" -q "$work/empty.xml"

printf "%7s %7s | %9s %6s | %9s %6s | %9s %9s | %8s %6s | %s\n" items "file MB" "in place" "ratio" \
  "to stdout" "ratio" "xmllint" "cp" "peak MiB" "x file" "rewritten feed"
for count in $item_counts; do
  feed="$work/feed.xml"
  last_episode=$(python3 bench/feed_items.py "$work/empty.xml" "$count" "$feed")
  serve_next_episodes $((last_episode + 1))
  cp "$feed" "$work/generated.xml"
  rm -f "$work"/r_*
  # One round each first, unmeasured, to warm the page cache.
  "$binary" -q "$feed"
  xmllint --stream --noout "$feed"
  if same_but_build_date "$work/generated.xml" "$feed"; then unchanged="unchanged"; else unchanged="CHANGED"; fi
  run=0
  while [ $run -lt "$runs" ]; do
    timed "$work/r_veldcast" "$binary" -q "$feed"
    timed "$work/r_xmllint" xmllint --stream --noout "$feed"
    timed "$work/r_stdout" sh -c 'exec "$1" -q -i "$2" >"$3"' sh "$binary" "$feed" "$work/stdout.xml"
    timed "$work/r_cp" cp "$feed" "$work/copy.xml"
    rm -f "$work/copy.xml" "$work/stdout.xml"
    run=$((run + 1))
  done
  same_but_build_date "$work/generated.xml" "$feed" || unchanged="CHANGED"
  bytes=$(wc -c <"$feed")
  awk -v n="$count" -v bytes="$bytes" -v veldcast="$(median "$work/r_veldcast_time")" \
    -v xmllint="$(median "$work/r_xmllint_time")" -v stdout="$(median "$work/r_stdout_time")" \
    -v copy="$(median "$work/r_cp_time")" -v rss="$(median "$work/r_veldcast_rss")" -v unchanged="$unchanged" 'BEGIN {
    printf "%7d %7.1f | %9.3f %6.2f | %9.3f %6.2f | %9.3f %9.3f | %8.1f %6.2f | %s\n", n, bytes / 1e6,
      veldcast / 1e6, veldcast / xmllint, stdout / 1e6, stdout / xmllint, xmllint / 1e6, copy / 1e6,
      rss / 1024, rss * 1024 / bytes, unchanged
  }'
done
echo "Wall seconds, medians of $runs runs of each, taken in turn. in place: veldcast FEED (read back, one"
echo "request, atomic rewrite with sync); to stdout: veldcast -i FEED >FILE; ratio: that over xmllint's time;"
echo "xmllint: xmllint --stream --noout FEED; cp: cp FEED COPY. peak MiB: veldcast's maximum resident set in"
echo "place (median); x file: that over the feed's size. rewritten feed: whether the feed in place came out"
echo "as it went in, lastBuildDate apart."
