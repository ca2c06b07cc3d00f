#!/usr/bin/env bash
# Playlist loading: makes four small clips and plain m3u lists (a header, no
# #EXTINF) of 10,000 and 100,000 entries that name them over and over, and
# loads each through the player's engine and playlist view (bench program):
# the rows show at once and a worker reads every entry's details afterwards
# while the event loop runs. Prints, for each list, the time until the rows
# were drawn and until every entry's details were in, and the longest the
# event loop stood still meanwhile ("longest gap: N ms"); then the 100,000
# load's peak memory and how long the Delete key takes on its rows (a
# scattered selection, then the rest), the 10,000 list loaded again with at most 1,024 open
# files, and last "ratio: X.XX": the per-entry time of the whole load (rows
# and details) of 100,000 entries over that of 10,000 (median of three),
# near 1.00 when the load is linear.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PALLENDO_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target pallendo-playlist-bench --parallel "${PALLENDO_JOBS:-$(nproc)}" >/dev/null
bench="$build/bin/pallendo-playlist-bench"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

work="$(mktemp -d /tmp/playlist-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
clips=(
    "clip.mp4|-c:v libx264 -preset ultrafast -c:a aac"
    "clip.mkv|-c:v libx264 -preset ultrafast -c:a libvorbis"
    "clip.avi|-c:v mpeg4 -c:a libmp3lame"
    "clip.mp3|-vn -c:a libmp3lame"
)
names=()
for recipe in "${clips[@]}"; do
    name="${recipe%%|*}"
    # shellcheck disable=SC2086
    ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i "testsrc2=size=176x144:rate=25:duration=1" -f lavfi -i "sine=frequency=440:duration=1" \
        ${recipe#*|} "$work/$name"
    names+=("$work/$name")
done
make_list() { # entries output
    printf '#EXTM3U\r\n' >"$2"
    awk -v n="$1" -v clips="${names[*]}" \
        'BEGIN { k = split(clips, c, " "); for (i = 0; i < n; ++i) printf "%s\r\n", c[i % k + 1] }' >>"$2"
}
make_list 10000 "$work/ten.m3u"
make_list 100000 "$work/hundred.m3u"

. "$root/bench/timing.sh"
field() { echo "$1" | awk -F': ' -v key="$2" '$1 == key { print $2 }'; }

"$bench" "$work/ten.m3u" >/dev/null # warm the disk cache and the libraries
runs=() shows=() gaps=()
for _ in 1 2 3; do
    small="$("$bench" "$work/ten.m3u")"
    runs+=("$(field "$small" seconds)")
    shows+=("$(field "$small" shown)")
    gaps+=("$(field "$small" "longest gap")")
done
ten="$(median "${runs[@]}")"
large="$("$bench" "$work/hundred.m3u")"
hundred="$(field "$large" seconds)"
limited="$(ulimit -n 1024 && "$bench" "$work/ten.m3u")"

echo "10,000 entries: loaded $(field "$small" loaded), $(field "$small" unopenable) unopenable," \
    "$(field "$small" unread) left unread; rows shown in $(median "${shows[@]}") s, details in ${ten} s" \
    "(medians of three), open files $(field "$small" "open files")"
echo "longest gap: $(printf '%s\n' "${gaps[@]}" | sort -g | tail -n 1) ms"
echo "100,000 entries: loaded $(field "$large" loaded), $(field "$large" unopenable) unopenable," \
    "$(field "$large" unread) left unread; rows shown in $(field "$large" shown) s, details in ${hundred} s," \
    "open files $(field "$large" "open files")"
echo "longest gap: $(field "$large" "longest gap") ms"
echo "peak memory (100,000 entries): $(field "$large" "peak memory")"
echo "Delete on 100,000 entries: $(field "$large" "removed scattered") s (every second row of the first half)," \
    "then $(field "$large" "removed rest") s (the rest together), $(field "$large" "rows left") rows left"
echo "with ulimit -n 1024: loaded $(field "$limited" loaded) of $(field "$limited" entries)," \
    "$(field "$limited" unopenable) unopenable"
awk -v a="$hundred" -v b="$ten" 'BEGIN { printf "ratio: %.2f\n", a / (10 * b) }'
