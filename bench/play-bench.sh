#!/usr/bin/env bash
# Playback speed of the player (bench program) against the ffmpeg tool and mpv,
# in four measurements on clips made here:
#  1. throughput: a 30 s 1280x720 H.264 + AAC clip played as fast as the pipeline
#     goes into a 1280x720 window, against ffmpeg decoding it and converting the
#     picture to the same size and 32-bit pixels into the null muxer (median of
#     three, alternating, with CPU time and peak memory: bench/timing.sh);
#  2. 1080p throughput: a 30 s 1920x1080 H.264 + AAC clip with motion and grain
#     played the same way into a 1920x1080 window, against mpv decoding it to
#     32-bit pixels as fast as it can, with no window and no sound device
#     (median of three, alternating). Both decode the sound: ours as the
#     program does when it plays as fast as it can, keeping pace with the
#     picture; mpv into its null output, untimed. Skipped without mpv;
#  3. exact seek: 30 random seeks in a 2-minute 1280x720 H.264 clip with a 10 s
#     keyframe interval, each in a process of its own followed by fetching the
#     frame on screen, against `ffmpeg -ss T -i clip -frames:v 1 -f null -`
#     (median per seek);
#  4. real time: a 20 s 1280x720 clip on the system clock, then again with sound
#     into a sound server of the bench's own (PulseAudio with a null output, as
#     the tests use): dropped frames, the largest picture-to-clock drift and the
#     picture's drift against the sound over the 20 s.
# The throughput cases print their figures and ratios, ours over the peer's;
# the last lines are the larger of the two cases' "cpu ratio" and "memory
# ratio" and, last, "ratio: X.XX", the wall-time throughput ratio.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PALLENDO_BUILD_DIR:-$root/build}"
"$root/scripts/build" >/dev/null
bench="$build/bin/pallendo-play-bench"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
make_clip() { # seconds keyframe-interval output
    ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=$1" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$1" \
        -c:v libx264 -preset veryfast -g "$2" -pix_fmt yuv420p -c:a aac -b:a 128k -ac 2 "$3"
}
make_clip 30 250 "$work/play.mp4"
make_clip 120 300 "$work/seek.mp4"
make_clip 20 250 "$work/realtime.mp4"
mpv="$(command -v mpv || true)"
if [ -n "$mpv" ]; then
    # Grain that changes every frame keeps the decoder busy, as film does.
    ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=30,noise=alls=20:allf=t" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=30" \
        -c:v libx264 -preset veryfast -crf 28 -pix_fmt yuv420p -c:a aac -b:a 128k -ac 2 "$work/play1080.mp4"
fi

. "$root/bench/timing.sh"

# 1. Throughput.
ours_play() { measured "$bench" throughput "$work/play.mp4" 1280x720; }
ffmpeg_play() {
    measured ffmpeg -hide_banner -loglevel error -y -i "$work/play.mp4" -vf scale=1280:720 -pix_fmt bgra -f null -
}
ours_play >/dev/null # warm the disk cache and the libraries
compare 3 ours_play ffmpeg_play
throughput="$work/throughput.txt"
report_case "throughput 720p" ffmpeg >"$throughput"

# 2. Throughput at 1080p against mpv.
ours_play1080() { measured "$bench" throughput "$work/play1080.mp4" 1920x1080; }
mpv_play1080() {
    # The format filter makes mpv convert every picture, though nothing shows it.
    measured "$mpv" --no-config --untimed --vo=null --vf=format=bgra --ao=null --ao-null-untimed \
        --really-quiet "$work/play1080.mp4"
}
if [ -n "$mpv" ]; then
    ours_play1080 >/dev/null
    compare 3 ours_play1080 mpv_play1080
    report_case "throughput 1080p" mpv >>"$throughput"
else
    echo "throughput 1080p: skipped, mpv is not installed (scripts/deps installs it)" >>"$throughput"
fi

# 3. Exact seeks, the same random times for both.
RANDOM=18
times=()
for _ in $(seq 1 30); do times+=("$(awk -v r="$RANDOM" 'BEGIN { printf "%.3f", r / 32767 * 119 }')"); done
a=() b=()
for t in "${times[@]}"; do
    ms="$(awk -v t="$t" 'BEGIN { printf "%.0f", t * 1000 }')"
    a+=("$(timed "$bench" seek "$work/seek.mp4" "$ms")")
    b+=("$(timed ffmpeg -hide_banner -loglevel error -ss "$t" -i "$work/seek.mp4" -frames:v 1 -f null -)")
done
seek_ours="$(median "${a[@]}")"
seek_ffmpeg="$(median "${b[@]}")"

# 4. Real time, first with no sound device, then with one.
realtime="$(PULSE_SERVER=none "$bench" realtime "$work/realtime.mp4" 1280x720 2>/dev/null)"
sound="no sound server (pulseaudio is not installed)"
if command -v pulseaudio >/dev/null; then
    export XDG_RUNTIME_DIR="$work/runtime" HOME="$work"
    mkdir -p "$XDG_RUNTIME_DIR"
    # User-level, with nothing of the system's set-up; as root it only warns.
    pulseaudio --daemonize=no -n --use-pid-file=no --exit-idle-time=-1 \
        --load="module-null-sink sink_name=null rate=48000" \
        --load="module-native-protocol-unix auth-anonymous=1" 2>/dev/null &
    server=$!
    trap 'kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
    for _ in $(seq 1 100); do [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && break; sleep 0.05; done
    # A silent stream keeps the null output rendering in small blocks, as a
    # sound card does (idle, it renders two seconds at a time).
    pacat --playback --raw --format=s16le --rate=48000 --channels=2 --latency-msec=10 </dev/zero &
    keeper=$!
    # The keeper goes first, so that it does not report the server going.
    trap 'kill "$keeper" 2>/dev/null; wait "$keeper" 2>/dev/null; kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
    sound="$("$bench" realtime "$work/realtime.mp4" 1280x720)"
fi

awk -v o="$seek_ours" -v f="$seek_ffmpeg" \
    'BEGIN { printf "exact seek: ours %.3f s, ffmpeg %.3f s per seek, seek ratio: %.2f\n", o, f, o / f }'
echo "real time (20 s): $(echo "$realtime" | tr '\n' ' ')"
echo "real time with sound (20 s): $(echo "$sound" | tr '\n' ' ')"
cat "$throughput"
report_largest
