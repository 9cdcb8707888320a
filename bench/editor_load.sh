#!/usr/bin/env bash
# What the editor costs the machine it shares with the audio: the CPU time of
# its web process over ten seconds of moving meters (the demo phrase looping)
# and over ten seconds of silent input, and the memory (proportional set size)
# of the editor's processes. orvelin-host runs under xvfb-run; each figure is
# the least of RUNS runs, because the build machine's cores are shared.
#
#   bench/editor_load.sh [BUILD_DIR]      RUNS=5 SECONDS_MEASURED=10 WARMUP=4 CASES="playing silent"
set -euo pipefail

build_dir=${1:-build}
runs=${RUNS:-5}
measured=${SECONDS_MEASURED:-10}
warmup=${WARMUP:-4}
cases=${CASES:-playing silent}
host="$build_dir/bin/orvelin-host"
bundle="$build_dir/OrvelinVarov.component"

for tool in xvfb-run pgrep; do
    command -v "$tool" > /dev/null || { echo "editor_load: $tool is not installed" >&2; exit 1; }
done
[[ -x $host ]] || { echo "editor_load: $host is not built (make bench-editor builds it)" >&2; exit 1; }
[[ -d $bundle ]] || { echo "editor_load: no bundle at $bundle" >&2; exit 1; }

ticks_per_second=$(getconf CLK_TCK)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One second of 16-bit mono silence at 44.1 kHz, which the host loops.
little_endian() {
    printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"
    [[ ${2:-4} == 2 ]] || printf "\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 24 & 255)))"
}
silence="$scratch/silence.wav"
{
    printf 'RIFF'; little_endian $((36 + 88200)); printf 'WAVEfmt '
    little_endian 16; little_endian 1 2; little_endian 1 2; little_endian 44100
    little_endian 88200; little_endian 2 2; little_endian 16 2
    printf 'data'; little_endian 88200
    head -c 88200 /dev/zero
} > "$silence"

# utime + stime of a process, in clock ticks (fields 14 and 15 of its stat,
# counted after the command name, which may hold spaces).
cpu_ticks() {
    local stat
    stat=$(< "/proc/$1/stat")
    stat=${stat##*) }
    read -r -a fields <<< "$stat"
    echo $((fields[11] + fields[12]))
}

# Proportional set size in kB.
pss_kb() { awk '/^Pss:/ { print $2; exit }' "/proc/$1/smaps_rollup" 2> /dev/null || echo 0; }

child_named() {  # parent, name as /proc shows it (15 characters at most)
    local pid
    for pid in $(pgrep -P "$1" 2> /dev/null); do
        [[ $(< "/proc/$pid/comm") == "$2" ]] && { echo "$pid"; return; }
    done
}

# One run: prints "web-process-percent host-kB web-kB network-kB".
run_once() {
    local -a input=("$@")
    xvfb-run -a -s "-screen 0 1280x800x24" \
        "$host" --bundle "$bundle" --audio loop "${input[@]}" --quit-after $((warmup + measured + 3)) \
        > "$scratch/host.log" 2>&1 &
    local runner=$! host_pid="" web="" network="" waited=0
    while [[ -z $web && $waited -lt 200 ]]; do
        sleep 0.1; waited=$((waited + 1))
        [[ -z $host_pid ]] && host_pid=$(child_named "$runner" orvelin-host)
        [[ -n $host_pid ]] && web=$(child_named "$host_pid" WebKitWebProces)
    done
    if [[ -z $web ]]; then
        wait "$runner" || true
        echo "editor_load: the web process did not start" >&2; cat "$scratch/host.log" >&2
        exit 1
    fi
    sleep "$warmup"
    local before after
    before=$(cpu_ticks "$web")
    sleep "$measured"
    after=$(cpu_ticks "$web")
    network=$(child_named "$host_pid" WebKitNetworkPr)
    local memory
    memory="$(pss_kb "$host_pid") $(pss_kb "$web") $([[ -n $network ]] && pss_kb "$network" || echo 0)"
    wait "$runner" || true
    echo "$(awk -v t=$((after - before)) -v hz="$ticks_per_second" -v s="$measured" \
        'BEGIN { printf "%.1f", 100 * t / hz / s }') $memory"
}

least() { sort -g | head -1; }

declare -A cpu=()
memory_lines=()
for case in $cases; do
    results=()
    for ((r = 1; r <= runs; r++)); do
        if [[ $case == playing ]]; then line=$(run_once --demo); else line=$(run_once --input "$silence"); fi
        results+=("$line")
        echo "  $case run $r: web process ${line%% *} % of one core" >&2
        [[ $case == playing ]] && memory_lines+=("$line")
    done
    cpu[$case]=$(printf '%s\n' "${results[@]}" | awk '{ print $1 }' | least)
done

printf 'web process CPU over %s s, least of %s runs (%% of one core):\n' "$measured" "$runs"
[[ -n ${cpu[playing]:-} ]] && printf '  meters moving (demo phrase): %s %%\n' "${cpu[playing]}"
[[ -n ${cpu[silent]:-} ]] && printf '  silent input:                %s %%\n' "${cpu[silent]}"
[[ ${#memory_lines[@]} -gt 0 ]] || exit 0
printf 'memory while playing, proportional set size, least of %s runs (MB):\n' "$runs"
printf '%s\n' "${memory_lines[@]}" | awk '
    NR == 1 || $2 < h { h = $2 } NR == 1 || $3 < w { w = $3 } NR == 1 || $4 < n { n = $4 }
    END { printf "  orvelin-host %.0f, WebKitWebProcess %.0f, WebKitNetworkProcess %.0f, together %.0f\n",
          h / 1024, w / 1024, n / 1024, (h + w + n) / 1024 }'
