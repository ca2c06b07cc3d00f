#!/usr/bin/env bash
# Download speed: serves a 500 MB file from the loopback server of the tests,
# downloads it through the program's file download (bench program) and with
# the curl tool, alternating three times each, then kills a download part-way
# and resumes it, checks the result byte for byte and prints "resume: ok".
# The last line is "ratio: X.XX", the median wall time ours over curl's.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PALLENDO_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target pallendo-download-bench --parallel "${PALLENDO_JOBS:-$(nproc)}" >/dev/null
bench="$build/bin/pallendo-download-bench"

work="$(mktemp -d /tmp/download-bench.XXXXXX)"
server_pid=""
getter_pid=""
cleanup() {
    [ -n "$getter_pid" ] && kill "$getter_pid" 2>/dev/null || true
    exec 3>&- 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    [ -n "$server_pid" ] && wait "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

source="$work/source.bin"
head -c 500000000 /dev/urandom >"$source"

# The server runs until its input closes.
mkfifo "$work/keep"
"$bench" serve "$source" <"$work/keep" >"$work/port" &
server_pid=$!
exec 3>"$work/keep"
for _ in $(seq 100); do
    [ -s "$work/port" ] && break
    sleep 0.1
done
url="http://127.0.0.1:$(cat "$work/port")/file"

ours_run() { rm -f "$work/ours.bin"; "$bench" get "$url" "$work/ours.bin"; }
curl_run() { rm -f "$work/theirs.bin"; curl -s -S -o "$work/theirs.bin" "$url"; }

. "$root/bench/timing.sh"

ours_run # warm the page cache and the libraries
curl_run
cmp -s "$source" "$work/ours.bin" || { echo "download differs from the source" >&2; exit 1; }
a=() b=()
for _ in 1 2 3; do
    a+=("$(timed ours_run)")
    b+=("$(timed curl_run)")
done
rm -f "$work/theirs.bin"

# Kill a download part-way, then resume it.
rm -f "$work/ours.bin"
"$bench" get "$url" "$work/ours.bin" &
getter_pid=$!
for _ in $(seq 1000); do
    size="$(stat -c %s "$work/ours.bin" 2>/dev/null || echo 0)"
    [ "$size" -ge 150000000 ] && break
    kill -0 "$getter_pid" 2>/dev/null || break
    sleep 0.005
done
kill -9 "$getter_pid" 2>/dev/null || true
wait "$getter_pid" 2>/dev/null || true
getter_pid=""
partial="$(stat -c %s "$work/ours.bin" 2>/dev/null || echo 0)"
"$bench" get "$url" "$work/ours.bin" --resume
if [ "$(sha256sum <"$work/ours.bin")" = "$(sha256sum <"$source")" ]; then
    echo "killed at: $partial bytes"
    echo "resume: ok"
else
    echo "resume: FAILED" >&2
    exit 1
fi

ma="$(median "${a[@]}")"
mb="$(median "${b[@]}")"
awk -v a="$ma" -v b="$mb" 'BEGIN { printf "ours: %.3f s\ncurl: %.3f s\nratio: %.2f\n", a, b, a / b }'
