#!/usr/bin/env bash
# Opening speed: makes 50 small files of the common families, opens them all
# through CMediaItem::Open (bench program), probes the same files with ffprobe,
# and prints "ratio: X.XX" (our wall time over ffprobe's) as its last line.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PALLENDO_BUILD_DIR:-$root/build}"
"$root/scripts/build" >/dev/null
bench="$build/bin/pallendo-open-bench"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

recipes=(
    "avi|-c:v mpeg4 -c:a libmp3lame"
    "mpg|-c:v mpeg1video -c:a mp2"
    "mp4|-c:v libx264 -preset ultrafast -c:a aac"
    "mkv|-c:v libx264 -preset ultrafast -c:a libvorbis"
    "flv|-c:v flv -c:a libmp3lame"
    "wmv|-c:v wmv2 -c:a wmav2"
    "mov|-c:v mpeg4 -c:a aac"
    "ts|-c:v mpeg2video -c:a mp2"
    "3gp|-c:v h263 -c:a aac -ar 16000"
    "vob|-c:v mpeg2video -c:a ac3 -f vob"
)
for i in $(seq 0 49); do
    recipe="${recipes[$((i % ${#recipes[@]}))]}"
    extension="${recipe%%|*}"
    # shellcheck disable=SC2086
    ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i "testsrc2=size=176x144:rate=25:duration=3" -f lavfi -i "sine=frequency=$((300 + i * 10)):duration=3" \
        ${recipe#*|} "$work/file$i.$extension"
done

. "$root/bench/timing.sh"
files=("$work"/file*)
probe_all() { for file in "${files[@]}"; do ffprobe -v error -show_format -show_streams "$file"; done; }

"$bench" "${files[@]}" >/dev/null # warm the disk cache and the libraries
ours="$(timed "$bench" "${files[@]}")"

probe_all >/dev/null
theirs="$(timed probe_all)"

awk -v ours="$ours" -v theirs="$theirs" \
    'BEGIN { printf "ours: %.3f s\nffprobe: %.3f s\nratio: %.2f\n", ours, theirs, ours / theirs }'
