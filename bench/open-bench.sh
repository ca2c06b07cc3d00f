#!/usr/bin/env bash
# Opening cost: makes 50 small files of the common families and opens them all
# in one process, through CMediaItem::Open (bench program) and through the
# FFmpeg libraries alone doing the same work (pallendo-probe-bench: the
# container probed, every stream's parameters and length read, and the
# thumbnail the item makes: the picture at the middle, at most 4 s in, decoded
# and scaled to 320 pixels wide), five rounds alternating (bench/timing.sh).
# Wall and CPU time are the opening's, as both programs count them (the
# process's start, which loads different libraries, left out on both sides);
# peak memory is the whole process's. Prints both sides' figures, then
# "cpu ratio", "memory ratio" and, last, "ratio: X.XX" (wall), ours over the
# peer's.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PALLENDO_BUILD_DIR:-$root/build}"
"$root/scripts/build" >/dev/null
bench="$build/bin/pallendo-open-bench"
probe="$build/bin/pallendo-probe-bench"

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
ours_open() { measured_work "$bench" "${files[@]}"; }
probe_open() { measured_work "$probe" "${files[@]}"; }

ours_open >/dev/null # warm the disk cache and the libraries
probe_open >/dev/null
compare 5 ours_open probe_open
report ffmpeg-libraries
