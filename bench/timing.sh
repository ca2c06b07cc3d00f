# Timing helpers the bench scripts share (sourced, not run).
#
# A bench that sets the program against a peer tool writes each side as a
# shell function that marks the command it measures with `measured` (set-up
# such as removing the last run's output stays unmarked, so it is not
# counted), then calls `compare ROUNDS ours_side peer_side`: the two sides run
# in turn, ours first, and the medians of wall time, CPU time (user + system,
# child processes included) and peak resident memory are
# left in ours_wall ours_cpu ours_mem and peer_wall peer_cpu peer_mem. Both
# sides are measured alike by pallendo-measure-run: every process a command
# starts is counted with its threads, the helpers it leaves running too.
# `report PEER` prints them with the three ratios, ours over the peer's, the
# wall-time "ratio: X.XX" last.

now() { date +%s.%N; }

# Runs a command, dropping its output, and prints its wall time in seconds.
timed() {
    local start
    start="$(now)"
    "$@" >/dev/null
    awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }'
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The ratio a / b with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", a / b }'; }

measure_run="${build:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}/bin/pallendo-measure-run"
if [ ! -x "$measure_run" ]; then
    echo "the benches need $measure_run: build first (scripts/build)" >&2
    exit 1
fi

measure_log=""

# Runs a command under pallendo-measure-run and adds "wall cpu peak-kB" to the
# current measurement. Outside a measurement it only runs the command.
measured() {
    if [ -z "$measure_log" ]; then
        "$@"
        return
    fi
    local stats status=0
    stats="$(mktemp)"
    "$measure_run" "$stats" "$@" || status=$?
    cat "$stats" >>"$measure_log"
    rm -f "$stats"
    return "$status"
}

# Like `measured`, for a program that prints the wall and CPU seconds of its
# own work ("seconds: W" and "cpu: C" lines, CPU of all its threads): those
# are taken in place of the process's, so that loading the libraries and
# leaving are not counted on either side; the peak memory is the process's.
measured_work() {
    if [ -z "$measure_log" ]; then
        "$@"
        return
    fi
    local stats output status=0
    stats="$(mktemp)"
    output="$(mktemp)"
    "$measure_run" "$stats" "$@" >"$output" || status=$?
    local wall cpu
    wall="$(awk '$1 == "seconds:" { print $2 }' "$output")"
    cpu="$(awk '$1 == "cpu:" { print $2 }' "$output")"
    if [ -z "$wall" ] || [ -z "$cpu" ]; then
        echo "$1 printed no seconds or cpu line" >&2
        status=1
    else
        awk -v w="$wall" -v c="$cpu" '{ print w, c, $3 }' "$stats" >>"$measure_log"
    fi
    cat "$output"
    rm -f "$stats" "$output"
    return "$status"
}

# measure COMMAND...: runs the command (a function that marks its work with
# `measured`), dropping its output, and prints "wall cpu memory": the wall and
# CPU seconds of the marked commands added up, and the largest peak memory
# among them in MB.
measure() {
    measure_log="$(mktemp)"
    local status=0
    "$@" >/dev/null || status=$?
    if [ "$status" -ne 0 ] || [ ! -s "$measure_log" ]; then
        [ "$status" -eq 0 ] && echo "$1 measured nothing" >&2
        rm -f "$measure_log"
        measure_log=""
        return 1
    fi
    awk '{ wall += $1; cpu += $2; if ($3 > peak) peak = $3 } END { printf "%.4f %.2f %.1f\n", wall, cpu, peak / 1024 }' "$measure_log"
    rm -f "$measure_log"
    measure_log=""
}

# compare ROUNDS OURS PEER: OURS and PEER are a function name with plain
# arguments (split at spaces); they run in turn, ours first, ROUNDS times each.
compare() {
    local rounds="$1" ours="$2" peer="$3" round line wall cpu mem
    local ow=() oc=() om=() pw=() pc=() pm=()
    for ((round = 0; round < rounds; round++)); do
        # shellcheck disable=SC2086
        line="$(measure $ours)"
        read -r wall cpu mem <<<"$line"
        ow+=("$wall") oc+=("$cpu") om+=("$mem")
        # shellcheck disable=SC2086
        line="$(measure $peer)"
        read -r wall cpu mem <<<"$line"
        pw+=("$wall") pc+=("$cpu") pm+=("$mem")
    done
    ours_wall="$(median "${ow[@]}")" ours_cpu="$(median "${oc[@]}")" ours_mem="$(median "${om[@]}")"
    peer_wall="$(median "${pw[@]}")" peer_cpu="$(median "${pc[@]}")" peer_mem="$(median "${pm[@]}")"
}

# The last comparison's figures on one line for each side.
report_sides() {
    awk -v n="$1" -v ow="$ours_wall" -v oc="$ours_cpu" -v om="$ours_mem" \
        -v pw="$peer_wall" -v pc="$peer_cpu" -v pm="$peer_mem" 'BEGIN {
        printf "ours: %.3f s wall, %.2f s cpu, %.1f MB peak\n", ow, oc, om
        printf "%s: %.3f s wall, %.2f s cpu, %.1f MB peak\n", n, pw, pc, pm
    }'
}

# report PEER: the last comparison's figures and its ratios, the wall-time ratio last.
report() {
    report_sides "$1"
    echo "cpu ratio: $(ratio "$ours_cpu" "$peer_cpu")"
    echo "memory ratio: $(ratio "$ours_mem" "$peer_mem")"
    echo "ratio: $(ratio "$ours_wall" "$peer_wall")"
}

# A bench of several cases reports each with `report_case LABEL PEER` and ends
# with `report_largest`: each ratio the largest of the cases', wall time last.
case_cpu=() case_mem=() case_wall=()
report_case() {
    echo "$1:"
    report_sides "$2" | sed 's/^/  /'
    case_cpu+=("$(ratio "$ours_cpu" "$peer_cpu")")
    case_mem+=("$(ratio "$ours_mem" "$peer_mem")")
    case_wall+=("$(ratio "$ours_wall" "$peer_wall")")
    echo "  ratios: cpu ${case_cpu[-1]}, memory ${case_mem[-1]}, wall ${case_wall[-1]}"
}
report_largest() {
    echo "cpu ratio: $(printf '%s\n' "${case_cpu[@]}" | sort -g | tail -n 1)"
    echo "memory ratio: $(printf '%s\n' "${case_mem[@]}" | sort -g | tail -n 1)"
    echo "ratio: $(printf '%s\n' "${case_wall[@]}" | sort -g | tail -n 1)"
}
