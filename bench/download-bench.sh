#!/usr/bin/env bash
# Download cost: nginx, started here on a loopback port with its files in a
# temporary folder, serves a 1 GiB file fast enough not to be the limit; it is
# downloaded through the program's own path (bench program: a task of the
# download queue, its resumable transfer and the queue's save at the end) and
# with `curl -o`, alternating three rounds (bench/timing.sh). Ours is timed as
# the bench program counts it, from the task's probe until the row shows the
# download ended (the program's start, which loads every library of the
# program, and the queue's save after the end, which runs off the window
# thread, left out); curl's is its whole run, its start of a few milliseconds
# included; peak memory is each whole process's. Then a download is
# killed part-way and resumed, the result checked byte for byte ("resume:
# ok"). Prints both sides' wall, CPU and peak memory, then "cpu ratio",
# "memory ratio" and, last, "ratio: X.XX" (wall), ours over curl's. Without
# nginx (scripts/deps installs it) it says so and stops.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PALLENDO_BUILD_DIR:-$root/build}"

nginx="$(PATH="$PATH:/usr/sbin:/sbin" command -v nginx || true)"
if [ -z "$nginx" ]; then
    echo "download-bench: skipped, nginx is not installed (scripts/deps installs it)"
    exit 0
fi

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target pallendo-download-bench --parallel "${PALLENDO_JOBS:-$(nproc)}" >/dev/null
bench="$build/bin/pallendo-download-bench"

. "$root/bench/timing.sh"

work="$(mktemp -d /tmp/download-bench.XXXXXX)"
server_pid=""
getter_pid=""
cleanup() {
    [ -n "$getter_pid" ] && kill "$getter_pid" 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    [ -n "$server_pid" ] && wait "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/www" "$work/temp" "$work/data"
# The queue file the bench's queue saves goes here, not into the user's folder.
export XDG_DATA_HOME="$work/data"
source="$work/www/file"
head -c 1073741824 /dev/urandom >"$source"

# A free loopback port: the system picks one, nginx takes it over.
port="$(python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])')"
# One process in the foreground, which the bench stops: no worker that takes
# another user's rights, nothing written outside the folder.
cat >"$work/nginx.conf" <<EOF
daemon off;
master_process off;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 64; }
http {
    access_log off;
    client_body_temp_path $work/temp/body;
    proxy_temp_path $work/temp/proxy;
    fastcgi_temp_path $work/temp/fastcgi;
    uwsgi_temp_path $work/temp/uwsgi;
    scgi_temp_path $work/temp/scgi;
    default_type application/octet-stream;
    sendfile on;
    tcp_nopush on;
    server {
        listen 127.0.0.1:$port;
        root $work/www;
    }
}
EOF
"$nginx" -p "$work" -c "$work/nginx.conf" -e "$work/error.log" &
server_pid=$!
url="http://127.0.0.1:$port/file"
for _ in $(seq 100); do
    curl -s -f -o /dev/null -r 0-0 "$url" && break
    kill -0 "$server_pid" 2>/dev/null || { cat "$work/error.log" >&2; exit 1; }
    sleep 0.1
done

ours_get() { rm -f "$work/ours.bin"; measured_work "$bench" get "$url" "$work/ours.bin" >/dev/null; }
curl_get() { rm -f "$work/theirs.bin"; measured curl -s -S -o "$work/theirs.bin" "$url"; }

ours_get # warm the page cache and the libraries
curl_get
cmp -s "$source" "$work/ours.bin" || { echo "download differs from the source" >&2; exit 1; }
compare 3 ours_get curl_get
rm -f "$work/theirs.bin"

# Kill a download part-way, then resume it.
rm -f "$work/ours.bin"
"$bench" get "$url" "$work/ours.bin" >/dev/null &
getter_pid=$!
for _ in $(seq 2000); do
    size="$(stat -c %s "$work/ours.bin" 2>/dev/null || echo 0)"
    [ "$size" -ge 300000000 ] && break
    kill -0 "$getter_pid" 2>/dev/null || break
    sleep 0.002
done
kill -9 "$getter_pid" 2>/dev/null || true
wait "$getter_pid" 2>/dev/null || true
getter_pid=""
partial="$(stat -c %s "$work/ours.bin" 2>/dev/null || echo 0)"
"$bench" get "$url" "$work/ours.bin" --resume >/dev/null
if cmp -s "$source" "$work/ours.bin"; then
    echo "killed at: $partial bytes"
    echo "resume: ok"
else
    echo "resume: FAILED" >&2
    exit 1
fi

report curl
