#!/usr/bin/env bash
# Timeline repaint speed: builds and runs the bench program, which prints the
# median repaint time and "ratio: X.XX" (that time over one 60 Hz frame) last.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PALLENDO_BUILD_DIR:-$root/build}"
"$root/scripts/build" >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bin/pallendo-timeline-bench"
