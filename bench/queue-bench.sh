#!/usr/bin/env bash
# Download queue: saves queues through the program's own queue file code and
# opens each as the program does (the file read, each row's file checked, no
# two rows left on one file): 1,000 and 10,000 tasks of their own files, and
# 2,500 and 5,000 tasks that all name one file (an older build's queue), whose
# rows but one move to free names beside it as the queue opens. Prints each
# queue's times and each case's ratios, the larger queue's open over as many
# times the smaller's as it has more tasks (1.00 when the open grows with the
# number of tasks alone): "cpu ratio: X.XX" (CPU time of the open) and
# "memory ratio: X.XX" (the memory the open adds), each the larger of the two
# cases', and last "ratio: X.XX", the larger of their wall-time ratios.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PALLENDO_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target pallendo-queue-bench --parallel "${PALLENDO_JOBS:-$(nproc)}" >/dev/null
bench="$build/bin/pallendo-queue-bench"

work="$(mktemp -d /tmp/queue-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT

commas() { echo "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }
ratio() { awk -v a="$1" -v b="$2" -v k="$3" 'BEGIN { printf "%.2f", a / (k * b) }'; }
larger() { printf '%s\n' "$@" | sort -g | tail -n 1; }
walls=() cpus=() mems=()
# case LABEL SMALL LARGE [one-name]
queue_case() {
    local label="$1" small="$2" large="$3" mode="${4:-}" k
    local save1 open1 cpu1 mem1 save2 open2 cpu2 mem2
    read -r save1 open1 cpu1 mem1 < <(QT_QPA_PLATFORM=offscreen "$bench" "$small" "$work" $mode)
    read -r save2 open2 cpu2 mem2 < <(QT_QPA_PLATFORM=offscreen "$bench" "$large" "$work" $mode)
    k="$(awk -v a="$large" -v b="$small" 'BEGIN { print a / b }')"
    echo "${label}:"
    echo "  $(commas "$small") tasks: save ${save1} ms, open ${open1} ms (cpu ${cpu1} ms, ${mem1} kB)"
    echo "  $(commas "$large") tasks: save ${save2} ms, open ${open2} ms (cpu ${cpu2} ms, ${mem2} kB)"
    walls+=("$(ratio "$open2" "$open1" "$k")")
    cpus+=("$(ratio "$cpu2" "$cpu1" "$k")")
    mems+=("$(ratio "$mem2" "$mem1" "$k")")
    echo "  ratios: cpu ${cpus[-1]}, memory ${mems[-1]}, wall ${walls[-1]}"
}
queue_case "files of their own" 1000 10000
queue_case "one file named by every task" 2500 5000 one-name
echo "cpu ratio: $(larger "${cpus[@]}")"
echo "memory ratio: $(larger "${mems[@]}")"
echo "ratio: $(larger "${walls[@]}")"
