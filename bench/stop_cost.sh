#!/bin/sh
# What a stop costs: the time from a SIGTERM to the end of the run, for a signal
# that comes while the run reads an earlier feed of 100,000 items, while a
# record request waits for a silent archive, while a size probe waits for a
# silent media server, while a name lookup waits for a name server that never
# answers (in a network namespace of its own, `unshare -rmn`, where this machine
# allows one), and while the walk waits with an earlier feed of 100,000 items,
# whose final write the stop then makes. Prints the median and the largest of
# RUNS (default 5) runs of each, and the warning line that the last run wrote.
# Usage: bench/stop_cost.sh [path/to/veldcast]
set -eu
script="$(realpath "$0")"
cd "$(dirname "$0")/.."
. ./scripts/lib.sh
binary="$(realpath "${1:-build/veldcast}")"
runs="${RUNS:-5}"
items="${ITEMS:-100000}"

if [ "${STOP_COST_LOOKUP:-}" = "inside" ]; then
    # The lookup phase, inside the namespace: loopback up, a name server on
    # 127.0.0.1 that takes queries and never answers, the resolver pointed at it.
    work="$STOP_COST_WORK"
    ip link set lo up
    printf 'nameserver 127.0.0.1\noptions timeout:5 attempts:2\n' >"$work/resolv.conf"
    printf 'hosts: files dns\n' >"$work/nsswitch.conf"
    mount --bind "$work/resolv.conf" /etc/resolv.conf
    [ -e /etc/nsswitch.conf ] && mount --bind "$work/nsswitch.conf" /etc/nsswitch.conf
    python3 -c '
import socket
server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
server.bind(("127.0.0.1", 53))
while True:
    server.recv(512)
' &
    name_server=$!
fi

work="${STOP_COST_WORK:-$(mktemp -d)}"
cleanup() {
    stop_archive
    [ -n "${name_server:-}" ] && kill "$name_server" 2>/dev/null
    [ -z "${STOP_COST_LOOKUP:-}" ] && rm -rf "$work"
    true
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

# Serves one episode: NUMBER, its two MP3 addresses, other members of its entry;
# aired on $date, else in 2021.
serve() {
    number=$1
    shift
    cat >"$work/episodes.json" <<EOF
{"episodes": {"$number": {"record": {"id": "1", "title": "Next", "date": "${date:-2021-11-06}",
  "link": "/archives/show/$number/", "abs_file": "$1", "abs_file_next": "$2",
  "abs_img": "http://i/1.jpg", "description": ""}${3:+, $3}}},
 "media": {"/media/silent.mp3": "silent"}}
EOF
    start_archive --episodes "$work/episodes.json"
}

# Runs the program on FEED with VERBOSITY in the background, waits for
# PATTERN in its log (none: WAIT seconds from its start), then WAIT seconds
# more, sends SIGTERM and appends the milliseconds until its end to $work/ms.
stopped_run() {
    feed=$1 verbosity=$2 pattern=$3 wait=$4
    "$binary" "$verbosity" "$feed" 2>"$work/err" &
    pid=$!
    if [ -n "$pattern" ]; then
        until grep -q "$pattern" "$work/err"; do sleep 0.01; done
    fi
    sleep "$wait"
    start=$(date +%s%N)
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
    end=$(date +%s%N)
    echo $(((end - start) / 1000000)) >>"$work/ms"
}

# Runs one phase RUNS times: TITLE, SETUP (a shell command run before each
# run), then stopped_run's arguments.
phase() {
    title=$1 setup=$2
    shift 2
    rm -f "$work/ms"
    run=0
    while [ $run -lt "$runs" ]; do
        eval "$setup"
        stopped_run "$@"
        run=$((run + 1))
    done
    sort -n "$work/ms" | awk -v title="$title" -v line="$(grep -o 'WARN - .*' "$work/err" | tail -n 1)" '
        { v[NR] = $1 }
        END { printf "%-28s %7d %7d   %s\n", title, (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[NR], line }'
}

if [ "${STOP_COST_LOOKUP:-}" = "inside" ]; then
    serve 1098 "http://media.silent.example/1.mp3" "http://media.silent.example/2.mp3"
    export no_proxy=silent.example
    phase "a silent name lookup" 'rm -f "$work/feed.xml"' "$work/feed.xml" -vvv "Querying" 0.3
    exit 0
fi

# An earlier feed of $items items, the last of them episode $last.
date=$(date -u -d "+1 year" +%Y-%m-%d) serve 1098 "http://m/1.mp3" "http://m/2.mp3"
"$binary" -q "$work/empty.xml"
last=$(python3 bench/feed_items.py "$work/empty.xml" "$items" "$work/large.xml")

printf "%-28s %7s %7s   %s\n" "a SIGTERM while the run..." "median" "max" "(ms from the signal to the end; the run's warning)"
serve $((last + 1)) "http://m/1.mp3" "http://m/2.mp3" '"silent": true'
phase "reads the earlier feed" 'cp "$work/large.xml" "$work/feed.xml"' "$work/feed.xml" -v "" 0.05
serve 1098 "http://m/1.mp3" "http://m/2.mp3" '"silent": true'
phase "waits for a record" 'rm -f "$work/feed.xml"' "$work/feed.xml" -vvv "Querying" 0.3
serve 1098 "http://127.0.0.1:$archive_port/media/silent.mp3" "http://m/2.mp3"
phase "waits for a probe" 'rm -f "$work/feed.xml"' "$work/feed.xml" -vvv "Querying" 0.3
if unshare -rmn true 2>/dev/null && command -v ip >/dev/null; then
    stop_archive
    STOP_COST_LOOKUP=inside STOP_COST_WORK="$work" unshare -rmn "$script" "$binary"
else
    echo "a silent name lookup: not measured here (no unshare -rmn, or no ip)"
fi
serve $((last + 1)) "http://m/1.mp3" "http://m/2.mp3" '"silent": true'
phase "waits, then writes $items" 'cp "$work/large.xml" "$work/feed.xml"' "$work/feed.xml" -vvv "Querying" 0.3
