#!/usr/bin/env bash
# Audio export cost: makes a 10-minute clip with 48 kHz stereo sound, exports
# its sound to MP3 at 192 kbit/s and to M4A at 128 kbit/s through the export
# dialog's runner (bench program) and with the ffmpeg tool at the same
# settings, alternating three rounds (bench/timing.sh). Prints each format's
# figures and ratios, ours over ffmpeg's, then the larger of the two formats'
# ratios: "cpu ratio", "memory ratio" and, last, the wall-time "ratio: X.XX".
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PALLENDO_BUILD_DIR:-$root/build}"
"$root/scripts/build" >/dev/null
bench="$build/bin/pallendo-export-bench"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source="$work/source.mkv"
# The converter opens only files with pictures: a small, still one.
ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "color=size=64x48:rate=1:duration=600" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=600" \
    -c:v mpeg4 -c:a pcm_s16le -ac 2 "$source"

ffmpeg_run() {
    case "$1" in
    mp3) measured ffmpeg -hide_banner -loglevel error -y -i "$source" -vn -c:a libmp3lame -b:a 192k -ar 48000 -ac 2 "$work/theirs.mp3" ;;
    m4a) measured ffmpeg -hide_banner -loglevel error -y -i "$source" -vn -c:a aac -b:a 128k -ar 48000 -ac 2 -f ipod "$work/theirs.m4a" ;;
    esac
}
ours_run() {
    rm -f "$work/ours.mp3" "$work/ours.m4a" # the run finds no file to ask about
    case "$1" in
    mp3) measured "$bench" mp3 192 "$source" "$work/ours.mp3" ;;
    m4a) measured "$bench" m4a 128 "$source" "$work/ours.m4a" ;;
    esac
}

. "$root/bench/timing.sh"

ours_run mp3 >/dev/null # warm the disk cache and the libraries
for kind in mp3 m4a; do
    compare 3 "ours_run $kind" "ffmpeg_run $kind"
    report_case "$kind" ffmpeg
done
report_largest
