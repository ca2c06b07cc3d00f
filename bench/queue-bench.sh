#!/usr/bin/env bash
# Download queue: saves and loads a queue of 1,000 and of 10,000 tasks through
# the program's own queue file code, and prints the 10,000-task save time.
# The last line is "ratio: X.XX", the time for 10,000 tasks over ten times the
# time for 1,000: 1.00 when the time grows with the number of tasks alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PALLENDO_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target pallendo-queue-bench --parallel "${PALLENDO_JOBS:-$(nproc)}" >/dev/null
bench="$build/bin/pallendo-queue-bench"

work="$(mktemp -d /tmp/queue-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT

read -r save1 load1 < <("$bench" 1000 "$work")
read -r save10 load10 < <("$bench" 10000 "$work")
echo "1,000 tasks: save ${save1} ms, load ${load1} ms"
echo "10,000 tasks: save ${save10} ms, load ${load10} ms"
echo "save of 10,000 tasks: ${save10} ms"
awk -v a="$save10" -v b="$load10" -v c="$save1" -v d="$load1" 'BEGIN { printf "ratio: %.2f\n", (a + b) / (10 * (c + d)) }'
