# Shell functions shared by scripts/, debian/tests/ and bench/ (POSIX sh). A
# script reads them from the top of the source tree, its working directory:
#     . ./scripts/lib.sh
#
# pass TEXT      reports a check that holds ("ok: TEXT" on standard error).
# fail TEXT      reports one that falls short ("!! TEXT") and adds the line
#                "  TEXT" to $failed, empty while every check holds.
# skip TEXT      says why the script cannot run here, after $skip_prefix (say
#                "piuparts cannot run here"), and exits with status 77, which
#                scripts/test reports as skipped.
# start_archive ARGUMENT...
#                starts the demo archive, demo/archive_server.py ARGUMENT...
#                (--demo COUNT, --episodes FILE, --port N, --delay-ms MS), in
#                the background, after stopping one this script started before;
#                waits until it listens, sets archive_port, exports http_proxy
#                with its address and unsets what would send requests past it
#                (no_proxy, NO_PROXY, HTTP_PROXY). Exits with status 1 if it
#                does not start within 30 s.
# stop_archive   stops it, if it runs; call it from the script's EXIT trap too.
# root_tarball SUITE ARCH VARIANT [PACKAGE...]
#                prints the path of the tarball of a fresh Debian root that
#                scripts/chroot-tarball makes or finds in its cache; skips when
#                mmdebstrap or the Debian mirror (DEBIAN_MIRROR) is missing, and
#                exits with status 1 when mmdebstrap fails otherwise, 2 for a
#                suite that scripts/releases.list does not have. Call it as
#                tarball="$(root_tarball ...)" || exit $?

failed=""
pass() { echo "ok: $1" >&2; }
fail() {
    echo "!! $1" >&2
    failed="$failed
  $1"
}
skip() { echo "${skip_prefix:-$(basename "$0") cannot run here}: $1" >&2; exit 77; }

archive_pid=""
archive_port=""
start_archive() {
    stop_archive
    archive_port_file="$(mktemp)"
    python3 demo/archive_server.py "$@" >"$archive_port_file" &
    archive_pid=$!
    # The server prints "port N" once it listens.
    for _ in $(seq 300); do
        [ -s "$archive_port_file" ] && break
        kill -0 "$archive_pid" 2>/dev/null || break
        sleep 0.1
    done
    archive_port="$(cut -d' ' -f2 "$archive_port_file")"
    rm -f "$archive_port_file"
    if [ -z "$archive_port" ]; then
        stop_archive
        echo "!! the demo archive did not start" >&2
        exit 1
    fi
    export http_proxy="http://127.0.0.1:$archive_port"
    unset no_proxy NO_PROXY HTTP_PROXY
}
stop_archive() {
    if [ -n "$archive_pid" ]; then
        kill "$archive_pid" 2>/dev/null || true
        wait "$archive_pid" 2>/dev/null || true
    fi
    archive_pid=""
}

root_tarball() {
    command -v mmdebstrap >/dev/null 2>&1 || skip "mmdebstrap is not installed"
    root_status=0
    ./scripts/chroot-tarball "$@" || root_status=$?
    [ "$root_status" -ne 0 ] || return 0
    [ "$root_status" -ne 2 ] || exit 2
    root_mirror="${DEBIAN_MIRROR:-http://deb.debian.org/debian}"
    wget -q -T 20 -t 1 -O /dev/null "$root_mirror/dists/$1/Release" ||
        skip "the Debian mirror $root_mirror cannot be reached"
    echo "mmdebstrap could not make the root of $1" >&2
    exit 1
}
