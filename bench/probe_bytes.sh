#!/bin/sh
# What the size probes cost on the wire: a first run of EPISODES published
# episodes (default 3, two probes each) against a loopback archive whose MP3
# addresses point at a media file of MEDIA_MIB MiB (default 64) on Apache
# (mod_http2) and on nginx, over TLS with HTTP/2 and with HTTP/1.1 alone. A
# relay in front of each server passes on at most RATE bytes a second (default
# 5000000), as a distant link would, and counts them. Prints, for each server
# and protocol, the bytes that reached the program per probe (a probe reads
# only the head: far below 1 MiB), the most over one connection, and the
# run's time per episode.
# Usage: bench/probe_bytes.sh [path/to/veldcast]
# Needs Apache and nginx: scripts/install-deps bench. Runs by hand.
set -eu
cd "$(dirname "$0")/.."
. ./scripts/lib.sh
binary="$(realpath "${1:-build/veldcast}")"
episodes="${EPISODES:-3}"
media_mib="${MEDIA_MIB:-64}"
rate="${RATE:-5000000}"
verbosity=-q
[ -n "${VERBOSE:-}" ] && verbosity=-vvv  # VERBOSE=1: the run's log lines

skip_prefix="the probe benchmark cannot run here"
for tool in apache2 nginx openssl curl; do
    command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || skip "no $tool: run scripts/install-deps bench"
done
modules=/usr/lib/apache2/modules
[ -f "$modules/mod_http2.so" ] || skip "no mod_http2 in $modules"

work="$(mktemp -d)"
chmod 755 "$work"  # the servers' workers may run as nobody
server_pids=""
relay_pid=""
cleanup() {
    stop_archive
    [ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null
    for pid in $server_pids; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Waits until something listens on 127.0.0.1:$1.
await_port() {
    for _ in $(seq 100); do
        python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1)' "$1" \
            2>/dev/null && return 0
        sleep 0.1
    done
    echo "!! nothing listens on port $1; the server's log:" >&2
    cat "$work"/*error.log >&2 2>/dev/null || true
    exit 1
}

# The media file and a certificate for 127.0.0.1, trusted by the program.
mkdir -p "$work/www" "$work/nginx"
truncate -s "${media_mib}M" "$work/www/episode.mp3"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
    -addext subjectAltName=IP:127.0.0.1 -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
chmod 644 "$work/key.pem"
export SSL_CERT_FILE="$work/cert.pem"
unset SSL_CERT_DIR https_proxy HTTPS_PROXY all_proxy ALL_PROXY

user_lines=""
[ "$(id -u)" -eq 0 ] && user_lines="User nobody
Group nogroup"
apache_h2=$(free_port)
apache_h1=$(free_port)
cat >"$work/apache.conf" <<EOF
ServerRoot $work
ServerName 127.0.0.1
PidFile $work/apache.pid
DefaultRuntimeDir $work
Mutex file:$work
ErrorLog $work/apache-error.log
LogLevel warn
$user_lines
LoadModule mpm_event_module $modules/mod_mpm_event.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule mime_module $modules/mod_mime.so
LoadModule ssl_module $modules/mod_ssl.so
LoadModule http2_module $modules/mod_http2.so
TypesConfig /dev/null
AddType audio/mpeg .mp3
DocumentRoot $work/www
<Directory $work/www>
    Require all granted
</Directory>
SSLCertificateFile $work/cert.pem
SSLCertificateKeyFile $work/key.pem
Listen 127.0.0.1:$apache_h2
Listen 127.0.0.1:$apache_h1
<VirtualHost 127.0.0.1:$apache_h2>
    SSLEngine on
    Protocols h2 http/1.1
</VirtualHost>
<VirtualHost 127.0.0.1:$apache_h1>
    SSLEngine on
    Protocols http/1.1
</VirtualHost>
EOF
/usr/sbin/apache2 -f "$work/apache.conf" -DFOREGROUND &
server_pids="$server_pids $!"

nginx_h2=$(free_port)
nginx_h1=$(free_port)
nginx_user=""
[ "$(id -u)" -eq 0 ] && nginx_user="user nobody nogroup;"
cat >"$work/nginx/nginx.conf" <<EOF
daemon off;
worker_processes 1;
$nginx_user
pid $work/nginx/nginx.pid;
error_log $work/nginx-error.log warn;
events {}
http {
    access_log off;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    types { audio/mpeg mp3; }
    ssl_certificate $work/cert.pem;
    ssl_certificate_key $work/key.pem;
    server {
        listen 127.0.0.1:$nginx_h2 ssl http2;
        root $work/www;
    }
    server {
        listen 127.0.0.1:$nginx_h1 ssl;
        root $work/www;
    }
}
EOF
/usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx-error.log" 2>/dev/null &
server_pids="$server_pids $!"
for port in "$apache_h2" "$apache_h1" "$nginx_h2" "$nginx_h1"; do await_port "$port"; done

# An archive of EPISODES episodes whose MP3 files are all $1 (each address with
# a query of its own, since an archive that repeats them repeats its episode),
# and one dated next week.
write_episodes() {
    python3 - "$1" "$episodes" >"$work/episodes.json" <<'EOF'
import datetime, json, sys
address, count = sys.argv[1], int(sys.argv[2])
today = datetime.date.today()
episodes = {}
for index in range(count + 1):
    aired = today + datetime.timedelta(days=7 if index == count else -7 * (count - 1 - index))
    episodes[str(1098 + index)] = {"record": {
        "id": str(400 + index), "title": "Episode %d" % index, "date": aired.isoformat(),
        "link": "/archives/show/%d/" % (1098 + index), "abs_file": "%s?%d-1" % (address, index), "abs_file_next": "%s?%d-2" % (address, index),
        "abs_img": "https://images.tarnwell.example/1.jpg", "description": "Two hours."}}
print(json.dumps({"episodes": episodes}))
EOF
}

echo "$("$binary" --version 2>&1 | head -n1), with libcurl $(curl --version | sed -n 's|.* libcurl/\([^ ]*\).*|\1|p')"
echo "media file: $media_mib MiB; link: $rate bytes/s; $episodes episodes, $((2 * episodes)) probes each"
printf '%-8s %-9s %-10s %12s %14s %14s %12s\n' server asked curl "probes ok" "bytes/probe" "largest conn" "ms/episode"
expected_length=$((media_mib * 1024 * 1024))
for target in "apache h2 $apache_h2" "apache http/1.1 $apache_h1" "nginx h2 $nginx_h2" "nginx http/1.1 $nginx_h1"; do
    set -- $target
    rm -f "$work/relay.port" "$work/relay.status"
    python3 bench/byte_relay.py "$3" "$work/relay.status" --rate "$rate" >"$work/relay.port" &
    relay_pid=$!
    for _ in $(seq 100); do [ -s "$work/relay.port" ] && break; sleep 0.1; done
    [ -s "$work/relay.port" ] || { echo "!! the relay did not start" >&2; exit 1; }
    relay_port=$(cut -d' ' -f2 "$work/relay.port")
    write_episodes "https://127.0.0.1:$relay_port/episode.mp3"
    start_archive --episodes "$work/episodes.json"
    rm -f "$work/feed.xml"
    start=$(date +%s%N)
    "$binary" "$verbosity" "$work/feed.xml"
    end=$(date +%s%N)
    stop_archive
    # The counts are complete once every relayed connection has closed.
    for _ in $(seq 300); do [ "$(cut -d' ' -f1 "$work/relay.status")" = 0 ] && break; sleep 0.1; done
    read -r open connections bytes largest <"$work/relay.status"
    kill "$relay_pid"; wait "$relay_pid" 2>/dev/null || true; relay_pid=""
    # The protocol that this libcurl's curl command agrees on with the server.
    negotiated=$(curl -s --cacert "$work/cert.pem" --head -o /dev/null -w 'HTTP/%{http_version}' "https://127.0.0.1:$3/episode.mp3" || true)
    probes_ok=$(grep -c "length=\"$expected_length\"" "$work/feed.xml" || true)
    awk -v server="$1" -v protocol="$2" -v negotiated="$negotiated" -v ok="$probes_ok" -v probes=$((2 * episodes)) -v bytes="$bytes" \
        -v largest="$largest" -v open="$open" -v ns=$((end - start)) -v n="$episodes" 'BEGIN {
        printf "%-8s %-9s %-10s %8d/%-3d %14.0f %14d %12.1f%s\n", server, protocol, negotiated, ok, probes, bytes / probes,
               largest, ns / 1e6 / n, (open > 0 ? "  (" open " connections still open)" : "")
    }'
done
