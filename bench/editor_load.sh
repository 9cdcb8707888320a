#!/usr/bin/env bash
# What the editor costs the machine it shares with the audio, and whether its
# meters move smoothly. The cases (CASES, all of them unless given):
#   host-demo    orvelin-host looping the demo phrase
#   host-silent  orvelin-host looping silence
#   jalv-tone    the LV2 plug-in with its editor in jalv.gtk3 on a JACK server
#                of our own (dummy driver), a 440 Hz tone around -12 dBFS played in
#   two-editors  the memory of a first and a second editor in one host process
#                (tests/hosts/two_editors.sh with the small UI host)
#   host-painted what the web process paints a frame while orvelin-host loops
#                the demo phrase (bench/painted_pixels.cpp preloaded into it):
#                the pixels of each frame's damaged box, those painted, and how
#                often the whole box is painted. Once, whatever RUNS says: the
#                probe costs CPU, so this case has no CPU figures.
# Over SECONDS_MEASURED seconds after WARMUP: the CPU time of the web process
# and of the process that shows the editor (orvelin-host, or the LV2 editor
# process and jalv), and the meter frames a second the page counted (it logs
# them when ORVELIN_METER_FRAMES_LOG names a file). After that window, so
# that capturing costs nothing measured: the memory (proportional set size),
# and the meter frames a second seen on the screen, from CAPTURE seconds of
# the meter panel grabbed at 60 frames a second. Each figure is the least of
# RUNS runs (the build machine's cores are shared; for frames a second the
# least is the safe side too). Budgets at the end; the exit status is 1 when
# one fails. Everything runs on one Xvfb display, and the environment reaches
# the programs, so ORVELIN_EDITOR_RENDERING=... or WEBKIT_...=... before
# `make bench-editor` compares ways of rendering.
#
#   bench/editor_load.sh [BUILD_DIR]   RUNS=5 SECONDS_MEASURED=10 WARMUP=4 CAPTURE=5 CASES="host-demo ..."
set -euo pipefail
shopt -s inherit_errexit

# Budgets. The memory reference is the editor as it was before its meters
# were made smooth (commit 1cea98a, 2026-12-18: two_editors.sh, least of 5
# runs, the highest of three such measurements, with one or two other web
# processes on the machine). The tolerance covers part of how much a
# proportional set size moves with the web processes that share its pages.
readonly cpu_budget_percent=10
readonly frames_budget=25
readonly first_editor_reference_mb=254
readonly second_editor_reference_mb=80
readonly memory_tolerance_percent=10

if [[ -z ${ORVELIN_BENCH_ON_XVFB:-} ]]; then
    command -v xvfb-run > /dev/null || { echo "editor_load: xvfb-run is not installed" >&2; exit 1; }
    ORVELIN_BENCH_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 1940x900x24" "$0" "$@"
fi

build_dir=$(cd "${1:-build}" && pwd)
runs=${RUNS:-5}
measured=${SECONDS_MEASURED:-10}
warmup=${WARMUP:-4}
capture=${CAPTURE:-5}
cases=${CASES:-host-demo host-silent jalv-tone two-editors host-painted}
orvelin_host=$build_dir/bin/orvelin-host
au_bundle=$build_dir/OrvelinVarov.component
lv2_bundle=$build_dir/lv2-bundles/orvelin-varov.lv2
ui_host=$build_dir/tests/orvelin-test-ui-host
painted_probe=$build_dir/libpainted_pixels.so
hosts_dir=$(cd "$(dirname "$0")/../tests/hosts" && pwd)

need() {
    local tool
    for tool; do command -v "$tool" > /dev/null || { echo "editor_load: $tool is not installed" >&2; exit 1; }; done
}
need pgrep xdotool xwininfo import convert ffmpeg awk
for case in $cases; do
    case $case in
        host-demo | host-silent)
            [[ -x $orvelin_host && -d $au_bundle ]] || { echo "editor_load: $orvelin_host is not built" >&2; exit 1; } ;;
        jalv-tone)
            need jackd jalv.gtk3 jack-play jack_connect jack_lsp
            [[ -x $lv2_bundle/orvelin-editor ]] || { echo "editor_load: no LV2 editor in $lv2_bundle" >&2; exit 1; } ;;
        two-editors)
            [[ -x $ui_host ]] || { echo "editor_load: $ui_host is not built (it needs BUILD_TESTING=ON)" >&2; exit 1; } ;;
        host-painted)
            [[ -x $orvelin_host && -f $painted_probe ]] || { echo "editor_load: $painted_probe is not built" >&2; exit 1; } ;;
        *) echo "editor_load: no case $case (host-demo host-silent jalv-tone two-editors host-painted)" >&2; exit 1 ;;
    esac
done

scratch=$(mktemp -d)
out=$scratch/steps
mkdir -p "$out"
# Waiting, finding the editor's window, page coordinates on the screen and
# stopping what was started: the steps the host tests use.
source "$hosts_dir/host_steps.sh"
trap 'stop_started; rm -rf "$scratch"' EXIT

ticks_per_second=$(getconf CLK_TCK)

fail() {  # message [log file]
    echo "editor_load: $1" >&2
    [[ -n ${2:-} && -f $2 ]] && cat "$2" >&2
    exit 1
}

# utime + stime of a process, in clock ticks (fields 14 and 15 of its stat,
# counted after the command name, which may hold spaces).
cpu_ticks() {
    local stat
    stat=$(< "/proc/$1/stat") || fail "process $1 ended while it was measured"
    stat=${stat##*) }
    read -r -a fields <<< "$stat"
    echo $((fields[11] + fields[12]))
}
# Web processes on the machine besides the n of ours: they share pages with
# ours, which lowers our proportional set sizes.
other_web_processes() { echo $(($(pgrep -c -x WebKitWebProces || true) - $1)); }
# Proportional set size in kB, of a process and of it with all it started.
pss_kb() { awk '/^Pss:/ { print $2; exit }' "/proc/$1/smaps_rollup" 2> /dev/null || echo 0; }
tree_pss_kb() {
    local total=0 pid
    for pid in "$1" $(descendants "$1"); do total=$((total + $(pss_kb "$pid"))); done
    echo "$total"
}
child_named() {  # parent, name as /proc shows it (15 characters at most)
    local pid
    for pid in $(pgrep -P "$1" 2> /dev/null); do
        [[ $(< "/proc/$pid/comm") == "$2" ]] && { echo "$pid"; return; }
    done
    return 0
}
lines_in() { if [[ -f $1 ]]; then wc -l < "$1"; else echo 0; fi; }

# Over the measured window: the CPU of each process given (% of one core,
# into `cpu`), and the page's meter frames a second (into `page_fps`) from
# the lines its log got in the window: "<monotonic ms> <frames so far>".
measure_window() {  # frame log, pids...
    local log=$1 first_line last_line pid
    shift
    local -a before=() after=()
    first_line=$(lines_in "$log")
    for pid; do before+=("$(cpu_ticks "$pid")"); done
    sleep "$measured"
    for pid; do after+=("$(cpu_ticks "$pid")"); done
    last_line=$(lines_in "$log")
    cpu=()
    local i
    for i in "${!before[@]}"; do
        cpu+=("$(awk -v t=$((after[i] - before[i])) -v hz="$ticks_per_second" -v s="$measured" \
            'BEGIN { printf "%.1f", 100 * t / hz / s }')")
    done
    page_fps=n/a
    [[ -f $log ]] && page_fps=$(awk -v from="$first_line" -v to="$last_line" '
        NR > from && NR <= to { if (!n++) { t0 = $1; c0 = $2 } t1 = $1; c1 = $2 }
        END { if (n >= 2 && t1 > t0) printf "%.1f", (c1 - c0) * 1000 / (t1 - t0); else print "n/a" }' "$log")
    return 0
}

# The meter panel (x 660 … 950, y 60 … 600 of the page at 960 × 640) grabbed
# at 60 frames a second for CAPTURE seconds; sets screen_fps, the grabbed
# frames that differ from the one before, a second, captured_fps, the frames
# ffmpeg delivered a second (from their time stamps), and late_percent, the
# share of grabs more than half a frame late (ffmpeg catches up on a late
# grab with grabs in quick succession, which see the same picture).
screen_frames() {
    local x0 y0 x1 y1
    read -r x0 y0 < <(to_screen 660 60)
    read -r x1 y1 < <(to_screen 950 600)
    screen_fps=n/a captured_fps=n/a late_percent=n/a
    if ! ffmpeg -nostdin -hide_banner -loglevel error -f x11grab -draw_mouse 0 -framerate 60 \
        -video_size "$((x1 - x0))x$((y1 - y0))" -i "$DISPLAY+$x0,$y0" -t "$capture" \
        -fps_mode passthrough -enc_time_base -1 -f framemd5 - > "$scratch/capture.md5" 2> "$scratch/capture.log"; then
        echo "editor_load: the screen capture failed:" >&2
        cat "$scratch/capture.log" >&2
        return 0
    fi
    read -r screen_fps captured_fps late_percent < <(awk -F', *' '
        /^#tb/ { sub(/.*: /, ""); split($0, q, "/"); tb = q[1] / q[2] }
        !/^#/ { if (!n++) p0 = $3
                else { if ($6 != hash) changed++; if (($3 - p1) * tb > 1.5 / 60) late++ }
                p1 = $3; hash = $6 }
        END { span = (p1 - p0) * tb
              if (n < 2 || span <= 0) print "n/a n/a n/a"
              else printf "%.1f %.1f %.0f\n", changed / span, (n - 1) / span, 100 * late / (n - 1) }' \
        "$scratch/capture.md5")
}

# Stops what a run started (newest first, as host_steps.sh does) and waits
# until the processes the editor started are gone too.
end_run() {
    local -a left=("$@")
    stop_started
    pids=()
    within 20 none_running "${left[@]}" || fail "left running after the run: $(left_running "${left[@]}")"
}

# Starts orvelin-host, looping audio through the plug-in, and waits until its
# page shows, placed for the page coordinates, and WARMUP seconds more. Takes
# the seconds it runs for, NAME=VALUE settings of its environment up to a
# "--", then its options; sets host_pid and web, its web process.
show_orvelin_host() {
    local quit_after=$1 window
    local -a environment=()
    shift
    while [[ $1 != -- ]]; do environment+=("$1"); shift; done
    shift
    env "${environment[@]}" "$orvelin_host" --bundle "$au_bundle" --audio loop "$@" --quit-after "$quit_after" \
        > "$out/host.log" 2>&1 &
    host_pid=$!
    pids+=("$host_pid")
    web=$(found_within 20 child_named "$host_pid" WebKitWebProces) || fail "the web process did not start" "$out/host.log"
    window=$(found_within 20 page_window orvelin-host) || fail "orvelin-host showed no editor window" "$out/host.log"
    place_page "$window"
    within 20 page_shown || fail "the page did not show" "$out/host.log"
    sleep "$warmup"
}

# One run of orvelin-host with the input given. Prints "web% host%
# main-thread% page-fps screen-fps captured-fps late% host-kB web-kB network-kB
# other-web-processes".
host_run() {
    trap stop_started EXIT
    local frames=$scratch/frames.log
    rm -f "$frames"
    local host_pid web network
    show_orvelin_host $((warmup + measured + capture + 60)) ORVELIN_METER_FRAMES_LOG="$frames" -- "$@"
    # The main thread alone too: orvelin-host's other threads play the audio.
    measure_window "$frames" "$web" "$host_pid" "$host_pid/task/$host_pid"
    network=$(child_named "$host_pid" WebKitNetworkPr)
    local memory
    memory="$(pss_kb "$host_pid") $(pss_kb "$web") $([[ -n $network ]] && pss_kb "$network" || echo 0)"
    memory+=" $(other_web_processes 1)"
    screen_frames
    local children
    children=$(descendants "$host_pid")
    end_run "$host_pid" $children
    echo "${cpu[0]} ${cpu[1]} ${cpu[2]} $page_fps $screen_fps $captured_fps $late_percent $memory"
}

# One run of orvelin-host with the demo phrase and the painting probe in its
# web process. Prints "frames mean-box-pixels mean-painted-pixels
# whole-box-percent" over the measured window.
painted_run() {
    trap stop_started EXIT
    local painted=$scratch/painted.log
    rm -f "$painted"
    local host_pid web from to
    show_orvelin_host $((warmup + measured + 60)) LD_PRELOAD="$painted_probe" ORVELIN_PAINTED_LOG="$painted" -- --demo
    from=$(lines_in "$painted")
    sleep "$measured"
    to=$(lines_in "$painted")
    end_run "$host_pid" $(descendants "$host_pid")
    awk -v from="$from" -v to="$to" 'NR > from && NR <= to { n++; box += $1; painted += $2; if ($2 >= 0.98 * $1) whole++ }
        END { if (n) printf "%d %.0f %.0f %.0f\n", n, box / n, painted / n, 100 * whole / n; else print "0 n/a n/a n/a" }' "$painted"
}

# One second of silence, which orvelin-host loops.
silence=$scratch/silence.wav
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i anullsrc=r=44100:cl=mono -t 1 -c:a pcm_s16le "$silence"

# A tone for the LV2 plug-in's inputs, in both channels: 440 Hz around
# -12 dBFS. A steady tone would leave the meters still, and the page draws
# only what changes, so its level swings between -18 and -6 dBFS once every
# two seconds and its pitch by 20 cents three times a second: the bars and
# the tuner's needle move in every frame. As long as a run (jack-play opens
# its ports anew for each file it is given, and so loses their connections).
tone=$scratch/tone.wav
make_tone() {
    [[ -f $tone ]] && return 0
    # (10^(0.3 sin) as exp(0.6908 sin): commas would end ffmpeg's filter option.)
    local wave="0.2512*exp(0.6908*sin(PI*t))*sin(2*PI*440*t+1.7*sin(2*PI*3*t))"
    ffmpeg -nostdin -hide_banner -loglevel error -f lavfi \
        -i "aevalsrc=$wave|$wave:s=44100:d=$((warmup + measured + capture + 30))" -c:a pcm_s16le "$tone"
}

# One run of jalv.gtk3 with the plug-in, its editor and the tone. Prints
# "web% editor% jalv% page-fps screen-fps captured-fps late% tree-kB editor-kB
# web-kB network-kB other-web-processes".
jalv_run() {
    trap stop_started EXIT
    local frames=$scratch/frames.log
    rm -f "$frames"
    make_tone
    export LV2_PATH=$build_dir/lv2-bundles ORVELIN_METER_FRAMES_LOG=$frames
    # The same name each run, so that a killed run's entry in JACK's shared
    # registry is taken back by the next.
    export JACK_DEFAULT_SERVER=orvelin-editor-bench
    : > "$facts"
    host=jalv.gtk3
    start_host_with_editor || fail "jalv did not show the editor: $(cat "$facts")" "$out/host.log"
    within 20 page_shown || fail "the page did not show in jalv" "$out/host.log"
    local editor web network player
    editor=$(found_within 10 child_named "$host_pid" orvelin-editor) || fail "no editor process under jalv"
    web=$(found_within 20 child_named "$editor" WebKitWebProces) || fail "the LV2 editor's web process did not start"
    jack-play "$tone" > "$out/play.log" 2>&1 &
    player=$!
    pids+=("$player")
    within 10 has_port "jack-play-$player:out_2" || fail "jack-play did not start" "$out/play.log"
    jack_connect "jack-play-$player:out_1" "Orvelin Varov:in_l"
    jack_connect "jack-play-$player:out_2" "Orvelin Varov:in_r"
    sleep "$warmup"
    measure_window "$frames" "$web" "$editor" "$host_pid"
    network=$(child_named "$editor" WebKitNetworkPr)
    local memory
    memory="$(tree_pss_kb "$editor") $(pss_kb "$editor") $(pss_kb "$web") $([[ -n $network ]] && pss_kb "$network" || echo 0)"
    memory+=" $(other_web_processes 1)"
    screen_frames
    # jack-play finishes its files when asked to stop.
    kill -KILL "$player"
    wait "$player" 2> /dev/null || true
    local children
    children=$(descendants "$host_pid")
    end_run "$host_pid" $children
    echo "${cpu[0]} ${cpu[1]} ${cpu[2]} $page_fps $screen_fps $captured_fps $late_percent $memory"
}

# One run of two_editors.sh: prints "first-kB two-kB others" of the editor
# process with all it started, one editor open and then two, and how many
# other web processes ran when it started.
two_editors_run() {
    local folder=$scratch/two-editors others
    rm -rf "$folder"
    others=$(other_web_processes 0)
    "$hosts_dir/two_editors.sh" "$ui_host" "$lv2_bundle" "$folder" > "$folder.log" 2>&1 ||
        fail "two_editors.sh failed" "$folder.log"
    awk -v others="$others" '/^memory one / { one = $3 } /^memory two / { two = $3 }
         END { if (one == "" || two == "") exit 1; print one, two, others }' "$folder/facts" ||
        fail "two_editors.sh measured no memory" "$folder/facts"
}

# A run's line with what each figure is.
label_run() {  # case, figures...
    local case=$1
    shift
    case $case in
        host-*) printf 'CPU web %s %%, host %s %% (main thread %s %%); frames/s page %s, screen %s (captured %s, %s %% late); PSS kB host %s, web %s, network %s; %s other web processes' "$@" ;;
        jalv-tone) printf 'CPU web %s %%, editor %s %%, jalv %s %%; frames/s page %s, screen %s (captured %s, %s %% late); PSS kB editor tree %s (editor %s, web %s, network %s); %s other web processes' "$@" ;;
        two-editors) printf 'PSS kB of the editor tree: one editor %s, two %s; %s other web processes' "$@" ;;
    esac
}

# The least of a column of the runs' lines; n/a when no run has a figure.
least() {  # column, lines...
    local column=$1
    shift
    printf '%s\n' "$@" | awk -v c="$column" '$c != "n/a" && (!n++ || $c + 0 < m) { m = $c + 0; shown = $c }
        END { if (n) print shown; else print "n/a" }'
}
mb() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }

verdicts=()
failed=0
budget() {  # what, figure, at most|at least, limit, unit
    local verdict
    if [[ $2 == n/a ]]; then
        verdicts+=("  n/a   $1: no figure")
        return
    fi
    if awk -v v="$2" -v l="$4" -v way="$3" 'BEGIN { exit !(way == "at most" ? v <= l : v >= l) }'; then
        verdict=PASS
    else
        verdict=FAIL
        failed=1
    fi
    verdicts+=("  $verdict  $1: $2 $5, $3 $4 $5")
}
capture_note() {  # least captured frames a second, most late grabs in %
    [[ $1 == n/a ]] && return
    awk -v r="$1" -v l="$2" 'BEGIN { exit !(r < 55 || l > 5) }' &&
        echo "    ffmpeg did not keep up (at worst $1 frames a second, $2 % of grabs late): the screen figure may miss frames"
    return 0
}
sharing_note() {  # most other web processes during a run
    [[ $1 == 0 ]] || echo "    $1 web processes of others ran beside ours: they share pages, so the sizes are lower than alone"
}
most() {  # column, lines...
    local column=$1
    shift
    printf '%s\n' "$@" | awk -v c="$column" '$c != "n/a" && (!n++ || $c + 0 > m) { m = $c + 0; shown = $c }
        END { if (n) print shown; else print "n/a" }'
}

setting=$(env | grep -E '^(ORVELIN_EDITOR_RENDERING|WEBKIT_[A-Z0-9_]*)=' | sort | paste -sd ' ' || true)
echo "editor benchmark of $build_dir: least of $runs runs, ${measured} s measured after ${warmup} s, ${capture} s of screen at 60 frames a second"
echo "rendering environment: ${setting:-none of ORVELIN_EDITOR_RENDERING, WEBKIT_* is set}"

for case in $cases; do
    if [[ $case == host-painted ]]; then
        line=$(painted_run)
        read -r frames box painted whole <<< "$line"
        echo "$case (orvelin-host, the demo phrase, the painting probe in the web process):"
        echo "  painted a frame, device pixels: $painted of a damaged box of $box on average, over $frames frames;" \
            "the whole box in $whole % of them"
        continue
    fi
    lines=()
    for ((r = 1; r <= runs; r++)); do
        case $case in
            host-demo) line=$(host_run --demo) ;;
            host-silent) line=$(host_run --input "$silence") ;;
            jalv-tone) line=$(jalv_run) ;;
            two-editors) line=$(two_editors_run) ;;
        esac
        lines+=("$line")
        echo "  $case run $r: $(label_run "$case" $line)" >&2
    done
    case $case in
        host-demo | host-silent)
            web=$(least 1 "${lines[@]}") proc=$(least 2 "${lines[@]}") main=$(least 3 "${lines[@]}")
            page=$(least 4 "${lines[@]}") screen=$(least 5 "${lines[@]}")
            captured=$(least 6 "${lines[@]}") late=$(most 7 "${lines[@]}")
            echo "$case (orvelin-host, $([[ $case == host-demo ]] && echo "the demo phrase" || echo "silent input")):"
            echo "  CPU, % of one core: WebKitWebProcess $web, orvelin-host $proc (its main thread $main)"
            echo "  meter frames a second: by the page $page, on the screen $screen" \
                "(ffmpeg captured $captured a second, $late % late)"
            capture_note "$captured" "$late"
            echo "  memory (PSS, MB): orvelin-host $(mb "$(least 8 "${lines[@]}")"), WebKitWebProcess" \
                "$(mb "$(least 9 "${lines[@]}")"), WebKitNetworkProcess $(mb "$(least 10 "${lines[@]}")")"
            sharing_note "$(most 11 "${lines[@]}")"
            budget "$case web process CPU" "$web" "at most" $cpu_budget_percent "%"
            budget "$case orvelin-host CPU" "$proc" "at most" $cpu_budget_percent "%"
            if [[ $case == host-demo ]]; then
                budget "$case meter frames by the page" "$page" "at least" $frames_budget "a second"
                budget "$case meter frames on the screen" "$screen" "at least" $frames_budget "a second"
            fi
            ;;
        jalv-tone)
            web=$(least 1 "${lines[@]}") proc=$(least 2 "${lines[@]}") jalv=$(least 3 "${lines[@]}")
            page=$(least 4 "${lines[@]}") screen=$(least 5 "${lines[@]}")
            captured=$(least 6 "${lines[@]}") late=$(most 7 "${lines[@]}")
            echo "$case (jalv.gtk3 and the LV2 editor process, a 440 Hz tone around -12 dBFS):"
            echo "  CPU, % of one core: WebKitWebProcess $web, orvelin-editor $proc, jalv.gtk3 $jalv"
            echo "  meter frames a second: by the page $page, on the screen $screen" \
                "(ffmpeg captured $captured a second, $late % late)"
            capture_note "$captured" "$late"
            echo "  memory (PSS, MB): the editor process with all it started $(mb "$(least 8 "${lines[@]}")")" \
                "(orvelin-editor $(mb "$(least 9 "${lines[@]}")"), WebKitWebProcess $(mb "$(least 10 "${lines[@]}")")," \
                "WebKitNetworkProcess $(mb "$(least 11 "${lines[@]}")"))"
            sharing_note "$(most 12 "${lines[@]}")"
            budget "$case web process CPU" "$web" "at most" $cpu_budget_percent "%"
            budget "$case editor process CPU" "$proc" "at most" $cpu_budget_percent "%"
            budget "$case meter frames by the page" "$page" "at least" $frames_budget "a second"
            budget "$case meter frames on the screen" "$screen" "at least" $frames_budget "a second"
            ;;
        two-editors)
            first=$(least 1 "${lines[@]}")
            second=$(printf '%s\n' "${lines[@]}" | awk '{ print $2 - $1 }' | sort -g | head -1)
            echo "$case (the small UI host, tests/hosts/two_editors.sh; the editor process with all it started):"
            echo "  memory (PSS, MB): first editor $(mb "$first"), second editor +$(mb "$second")"
            sharing_note "$(most 3 "${lines[@]}")"
            budget "$case first editor memory" "$(mb "$first")" "at most" \
                $((first_editor_reference_mb * (100 + memory_tolerance_percent) / 100)) "MB"
            budget "$case second editor memory" "$(mb "$second")" "at most" \
                $((second_editor_reference_mb * (100 + memory_tolerance_percent) / 100)) "MB"
            ;;
    esac
done

echo "budgets (memory: the reference of $first_editor_reference_mb MB and +$second_editor_reference_mb MB," \
    "plus $memory_tolerance_percent % for the pages shared with other web processes):"
printf '%s\n' "${verdicts[@]}"
exit "$failed"
