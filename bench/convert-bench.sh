#!/usr/bin/env bash
# Conversion speed: makes a 30 s 720x480 MPEG-2 + AC-3 clip, converts it to the
# PSP's default profile (480x272 H.264 + AAC) through the program's runner
# (bench program) and with the ffmpeg tool at the same encoder settings,
# alternating three times each, and prints "ratio: X.XX" (median wall time ours
# over ffmpeg's) as its last line. Before it: the peak memory of one run of
# ours and of ffmpeg's, and the longest gap between two event-loop passes
# while a 1920x1080 clip converts through the page's run (it must stay under
# 100 ms). With --two-pass it prints the two-pass time over the one-pass time
# of the runner instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PALLENDO_BUILD_DIR:-$root/build}"
"$root/scripts/build" >/dev/null
bench="$build/bin/pallendo-convert-bench"
profiles="$root/resources/Profiles/PSP_MP4Profile.xml"
two_pass=0
[ "${1:-}" = "--two-pass" ] && two_pass=1

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source="$work/source.vob"
ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=720x480:rate=30000/1001:duration=30" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=30" \
    -c:v mpeg2video -b:v 6M -c:a ac3 -b:a 192k -ac 2 -f vob "$source"

# The x264 options our writer derives from the default profile.
x264="sliced-threads=0:cabac=1:deblock=0,0:b-adapt=1:b-bias=0:b-pyramid=none:8x8dct=0:weightb=0"
x264="$x264:partitions=i4x4,p8x8,b8x8:direct=spatial:me=hex:merange=16:subme=5:chroma-me=1"
x264="$x264:mixed-refs=0:trellis=0:nr=0:scenecut=40:qcomp=0.6"
ffmpeg_run() {
    ffmpeg -hide_banner -loglevel error -y -i "$source" \
        -vf scale=480:272 -r 30000/1001 -pix_fmt yuv420p \
        -c:v libx264 -threads:v 4 -b:v 768k -g 250 -keyint_min 25 -bf 2 -refs 2 -level 21 \
        -qmin 10 -qmax 51 -qdiff 4 -i_qfactor 0.714286 -b_qfactor 1.3 -x264-params "$x264" \
        -c:a aac -b:a 128k -ar 48000 -ac 2 -f psp "$work/theirs.mp4"
}
ours_run() { "$bench" "$@" "$profiles" "$source" "$work/ours.mp4" >/dev/null; }

. "$root/bench/timing.sh"

# Peak resident memory of a command, in MB.
peak_mb() {
    python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
print("%.1f" % (resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024.0))' "$@"
}

ours_run # warm the disk cache and the libraries
if [ "$two_pass" = 0 ]; then
    big="$work/big.mkv"
    ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=10" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=10" \
        -c:v libx264 -preset veryfast -b:v 8M -c:a aac -b:a 192k "$big"
    "$bench" --page "$profiles" "$big" "$work/big.mp4" | grep '^longest event-loop gap'
    mem_ours="$(peak_mb "$bench" "$profiles" "$source" "$work/ours.mp4")"
    mem_theirs="$(peak_mb bash -c "$(declare -f ffmpeg_run); source='$source' work='$work' x264='$x264' ffmpeg_run")"
    awk -v a="$mem_ours" -v b="$mem_theirs" 'BEGIN { printf "peak memory: ours %.1f MB, ffmpeg %.1f MB (%.2f x)\n", a, b, a / b }'
fi
a=() b=()
for _ in 1 2 3; do
    if [ "$two_pass" = 1 ]; then
        a+=("$(timed ours_run --two-pass)")
        b+=("$(timed ours_run)")
    else
        a+=("$(timed ours_run)")
        b+=("$(timed ffmpeg_run)")
    fi
done
ma="$(median "${a[@]}")"
mb="$(median "${b[@]}")"
if [ "$two_pass" = 1 ]; then
    awk -v a="$ma" -v b="$mb" 'BEGIN { printf "two-pass: %.3f s\none pass: %.3f s\nratio: %.2f\n", a, b, a / b }'
else
    awk -v a="$ma" -v b="$mb" 'BEGIN { printf "ours: %.3f s\nffmpeg: %.3f s\nratio: %.2f\n", a, b, a / b }'
fi
