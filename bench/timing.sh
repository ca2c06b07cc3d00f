# Timing helpers the bench scripts share (sourced, not run).

now() { date +%s.%N; }

# Runs a command, dropping its output, and prints its wall time in seconds.
timed() {
    local start
    start="$(now)"
    "$@" >/dev/null
    awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }'
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
