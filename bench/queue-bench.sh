#!/usr/bin/env bash
# Download queue: saves a queue of 1,000 and of 10,000 tasks through the
# program's own queue file code and opens it as the program does (the file
# read, each row's file checked, no two rows left on one file), and prints
# both times. The last line is "ratio: X.XX", the open of 10,000 tasks over
# ten times the open of 1,000: 1.00 when the time grows with the number of
# tasks alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PALLENDO_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target pallendo-queue-bench --parallel "${PALLENDO_JOBS:-$(nproc)}" >/dev/null
bench="$build/bin/pallendo-queue-bench"

work="$(mktemp -d /tmp/queue-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT

read -r save1 open1 < <(QT_QPA_PLATFORM=offscreen "$bench" 1000 "$work")
read -r save10 open10 < <(QT_QPA_PLATFORM=offscreen "$bench" 10000 "$work")
echo "1,000 tasks: save ${save1} ms, open ${open1} ms"
echo "10,000 tasks: save ${save10} ms, open ${open10} ms"
awk -v a="$open10" -v b="$open1" 'BEGIN { printf "ratio: %.2f\n", a / (10 * b) }'
