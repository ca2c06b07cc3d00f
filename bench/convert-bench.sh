#!/usr/bin/env bash
# Conversion cost: converts two sources to the PSP's default profile (480x272
# H.264 at 768 kbit/s, 29.97 frames/s, AAC 128 kbit/s 48 kHz stereo) through
# the program's runner (bench program) and with the ffmpeg tool doing the same
# work: the picture scaled and letterboxed as our video processor does it and
# the same encoder settings. The sources are made here, with motion and grain:
#  dvd:   30 s of 720x480 4:3 MPEG-2 at 6 Mbit/s with AC-3 sound;
#  1080p: 60 s of 1920x1080 H.264 with AAC sound.
# Each case runs alternately, three rounds (bench/timing.sh), and prints its
# wall, CPU and peak-memory figures and ratios, ours over ffmpeg's, and the
# PSNR of each side's picture against the same reference (the source scaled
# and letterboxed by ffmpeg's filters) with the difference. The last
# lines are the larger of the cases' ratios: "cpu ratio", "memory ratio" and,
# last, the wall-time "ratio: X.XX". Before them: the longest gap between two
# event-loop passes while a 1920x1080 clip converts through the page's run (it
# must stay under 100 ms). With --two-pass it prints the two-pass time over
# the one-pass time of the runner on the dvd source instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PALLENDO_BUILD_DIR:-$root/build}"
"$root/scripts/build" >/dev/null
bench="$build/bin/pallendo-convert-bench"
profiles="$root/resources/Profiles/PSP_MP4Profile.xml"
two_pass=0
[ "${1:-}" = "--two-pass" ] && two_pass=1

. "$root/bench/timing.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
clip() { ffmpeg -hide_banner -loglevel error -y -filter_threads 4 -threads 4 "$@"; }

# A zoom into the Mandelbrot set with film grain: every frame moves and none
# compresses away.
dvd="$work/dvd.vob"
clip -f lavfi -i "mandelbrot=size=720x480:rate=30000/1001,noise=alls=12:allf=t+u" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 30 \
    -c:v mpeg2video -b:v 6M -maxrate 9M -bufsize 1835k -aspect 4:3 -c:a ac3 -b:a 192k -ac 2 -f vob "$dvd"

# The frame our video processor gives a picture shown at DW:DH in the
# profile's 480x272 frame of square pixels: the picture fitted inside, sizes
# rounded to the nearest and then down to even numbers, centred at even
# offsets, the rest black.
letterbox() { # DW DH
    awk -v dw="$1" -v dh="$2" 'function even(v) { return int(v / 2) * 2 }
    BEGIN {
        W = 480; H = 272; source = dw / dh; frame = W / H
        w = W; h = H
        if (source > frame) h = H * frame / source; else w = W * source / frame
        w = even(int(w + 0.5)); h = even(int(h + 0.5))
        printf "scale=%d:%d:flags=bicubic,pad=%d:%d:%d:%d:black,setsar=1\n", w, h, W, H, even(int((W - w) / 2)), even(int((H - h) / 2))
    }'
}

# The x264 options our writer derives from the default profile.
x264="sliced-threads=0:cabac=1:deblock=0,0:b-adapt=1:b-bias=0:b-pyramid=none:8x8dct=0:weightb=0"
x264="$x264:partitions=i4x4,p8x8,b8x8:direct=spatial:me=hex:merange=16:subme=5:chroma-me=1"
x264="$x264:mixed-refs=0:trellis=0:nr=0:scenecut=40:qcomp=0.6"
ffmpeg_run() { # SOURCE PICTURE-FILTER
    rm -f "$work/theirs.mp4"
    measured ffmpeg -hide_banner -loglevel error -y -i "$1" \
        -vf "$2" -r 30000/1001 -pix_fmt yuv420p \
        -c:v libx264 -threads:v 4 -b:v 768k -g 250 -keyint_min 25 -bf 2 -refs 2 -level 21 \
        -qmin 10 -qdiff 4 -i_qfactor 0.714286 -b_qfactor 1.3 -x264-params "$x264" \
        -c:a aac -b:a 128k -ar 48000 -ac 2 -f psp "$work/theirs.mp4"
}
# The PSNR in dB (all planes) of an output's picture against the source scaled
# and letterboxed by PICTURE-FILTER, frame by frame in order. An output may
# hold a few more pictures than the source: ffmpeg's constant-rate output
# repeats its first picture when the source starts a little after zero, and
# ours holds the last one while the sound goes on. The pictures are lined up
# at the offset where they match best: one picture off costs some 6 dB.
video_frames() { ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of default=nw=1:nk=1 "$1" | head -n 1; }
psnr_at() { # OUTPUT SOURCE PICTURE-FILTER LEAD
    ffmpeg -hide_banner -nostats -threads 4 -filter_threads 4 -i "$1" -i "$2" -lavfi \
        "[0:v]trim=start_frame=$4,settb=1/30,setpts=N[out];[1:v]$3,settb=1/30,setpts=N[ref];[out][ref]psnr=shortest=1" \
        -f null - 2>&1 | awk '/PSNR/ { for (i = 1; i <= NF; ++i) if ($i ~ /^average:/) { sub("average:", "", $i); print $i } }'
}
psnr() { # OUTPUT SOURCE PICTURE-FILTER
    local extra lead best=""
    extra=$(($(video_frames "$1") - $(video_frames "$2")))
    [ "$extra" -lt 0 ] && extra=0
    for lead in $(seq 0 "$extra"); do
        best="$(printf '%s\n%s\n' "$best" "$(psnr_at "$1" "$2" "$3" "$lead")" | awk 'NF && (!n++ || $1 > m) { m = $1 } END { print m }')"
    done
    echo "$best"
}
report_psnr() { # SOURCE PICTURE-FILTER
    local a b
    a="$(psnr "$work/ours.mp4" "$1" "$2")"
    b="$(psnr "$work/theirs.mp4" "$1" "$2")"
    awk -v a="$a" -v b="$b" 'BEGIN { printf "  psnr: ours %.3f dB, ffmpeg %.3f dB, difference %+.3f dB\n", a, b, a - b }'
}
ours_run() { # SOURCE [--two-pass]
    rm -f "$work/ours.mp4"
    measured "$bench" "${@:2}" "$profiles" "$1" "$work/ours.mp4"
}

if [ "$two_pass" = 1 ]; then
    ours_run "$dvd" >/dev/null # warm the disk cache and the libraries
    a=() b=()
    for _ in 1 2 3; do
        a+=("$(timed ours_run "$dvd" --two-pass)")
        b+=("$(timed ours_run "$dvd")")
    done
    awk -v a="$(median "${a[@]}")" -v b="$(median "${b[@]}")" \
        'BEGIN { printf "two-pass: %.3f s\none pass: %.3f s\nratio: %.2f\n", a, b, a / b }'
    exit 0
fi

# Ten seconds of a zoom scaled up with grain, played six times over: a minute
# of full HD without a minute of making it.
hd="$work/1080p.mkv"
clip -f lavfi -i "mandelbrot=size=480x270:rate=30000/1001,scale=1920:1080:flags=bicubic,noise=alls=10:allf=t+u" \
    -f lavfi -i "sine=frequency=330:sample_rate=48000" -t 10 \
    -c:v libx264 -preset superfast -b:v 8M -g 60 -pix_fmt yuv420p -c:a aac -b:a 192k -ac 2 "$work/hd10.mkv"
clip -stream_loop 5 -i "$work/hd10.mkv" -c copy "$hd"

big="$work/big.mkv"
clip -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=10" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=10" \
    -c:v libx264 -preset veryfast -b:v 8M -c:a aac -b:a 192k "$big"
"$bench" --page "$profiles" "$big" "$work/big.mp4" | grep '^longest event-loop gap'

ours_run "$dvd" >/dev/null # warm the disk cache and the libraries
for case in dvd 1080p; do
    if [ "$case" = dvd ]; then
        source="$dvd" picture="$(letterbox 4 3)"
    else
        source="$hd" picture="$(letterbox 16 9)"
    fi
    compare 3 "ours_run $source" "ffmpeg_run $source $picture"
    report_case "$case ($picture)" ffmpeg
    report_psnr "$source" "$picture"
done
report_largest
