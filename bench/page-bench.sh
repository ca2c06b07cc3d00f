#!/usr/bin/env bash
# Page analysis: reads pages made to cost their reader (titles that never
# end, JSON-LD scripts that never end, player frames) and an ordinary page
# through the analyser a download task uses, once as ten pages of 70 KB and
# once as one page of 700 KB. Prints each kind's times and ratio, and last
# "ratio: X.XX", the largest of them: the 700 KB page's time over the ten
# 70 KB pages' time, 1.00 when the time grows with the page's length alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PALLENDO_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target pallendo-page-bench --parallel "${PALLENDO_JOBS:-$(nproc)}" >/dev/null
bench="$build/bin/pallendo-page-bench"

# Each side five times over per round, so that a round is long enough to time.
worst=0
for kind in titles jsonld iframes plain; do
    ten="$(awk -v t="$("$bench" "$kind" 70 50)" 'BEGIN { printf "%.2f", t / 5 }')"
    one="$(awk -v t="$("$bench" "$kind" 700 5)" 'BEGIN { printf "%.2f", t / 5 }')"
    ratio="$(awk -v a="$one" -v b="$ten" 'BEGIN { printf "%.2f", a / b }')"
    echo "${kind}: 10 x 70 KB ${ten} ms, 700 KB ${one} ms, ratio ${ratio}"
    worst="$(awk -v a="$ratio" -v b="$worst" 'BEGIN { print (a > b) ? a : b }')"
done
awk -v r="$worst" 'BEGIN { printf "ratio: %.2f\n", r }'
