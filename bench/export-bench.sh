#!/usr/bin/env bash
# Audio export speed: makes a 10-minute clip with 48 kHz stereo sound, exports
# its sound to MP3 at 192 kbit/s and to M4A at 128 kbit/s through the export
# dialog's runner (bench program) and with the ffmpeg tool at the same
# settings, alternating three times each, and prints "ratio: X.XX" as its last
# line: the larger of the two median wall-time ratios, ours over ffmpeg's.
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
    mp3) ffmpeg -hide_banner -loglevel error -y -i "$source" -vn -c:a libmp3lame -b:a 192k -ar 48000 -ac 2 "$work/theirs.mp3" ;;
    m4a) ffmpeg -hide_banner -loglevel error -y -i "$source" -vn -c:a aac -b:a 128k -ar 48000 -ac 2 -f ipod "$work/theirs.m4a" ;;
    esac
}
ours_run() {
    case "$1" in
    mp3) "$bench" mp3 192 "$source" "$work/ours.mp3" >/dev/null ;;
    m4a) "$bench" m4a 128 "$source" "$work/ours.m4a" >/dev/null ;;
    esac
    rm -f "$work/ours.mp3" "$work/ours.m4a" # the next run finds no file to ask about
}

. "$root/bench/timing.sh"

ours_run mp3 # warm the disk cache and the libraries
ratios=()
for kind in mp3 m4a; do
    a=() b=()
    for _ in 1 2 3; do
        a+=("$(timed ours_run "$kind")")
        b+=("$(timed ffmpeg_run "$kind")")
    done
    ma="$(median "${a[@]}")"
    mb="$(median "${b[@]}")"
    awk -v k="$kind" -v a="$ma" -v b="$mb" 'BEGIN { printf "%s: ours %.3f s, ffmpeg %.3f s\n", k, a, b }'
    ratios+=("$(awk -v a="$ma" -v b="$mb" 'BEGIN { print a / b }')")
done
printf '%s\n' "${ratios[@]}" | sort -g | tail -1 | awk '{ printf "ratio: %.2f\n", $1 }'
