#!/usr/bin/env bash
# The LV2 plug-in's editor in a jalv host on an X display and a JACK server
# of its own, held still as a loaded machine holds it: stopped (SIGSTOP) for
# three seconds while a tone starts, it comes back as the same process with
# the same page and web process, and its meters catch up with the tone; it
# outlives the time allowed for its first answer (it answers the UI's
# pings); stopped for longer than the answer timeout, it is closed, the
# window says why, and a click starts another. Writes screenshots into OUTDIR and one
# line per finding into OUTDIR/facts; the test reads them.
# Usage (inside xvfb-run): stopped_editor_in_jalv.sh HOST LV2_PATH TONE.wav OUTDIR
set -uo pipefail
host=$1 out=$4
export LV2_PATH=$2
tone=$3
export JACK_DEFAULT_SERVER=orvelin-stopped-editor-test
mkdir -p "$out"
source "$(dirname "$0")/host_steps.sh"
# The host's own editor (other hosts may run editors on this machine).
editor_pid() { pgrep -P "$host_pid" -f "orvelin-varov.lv2/orvelin-editor" | head -1; }
web_pid() { pgrep -P "$1" -f WebKitWebProcess | head -1; }
meter() { brightness 70 170 732 200 "$out/$1.png"; }
# The window's text where the page was, and a part of the window without it.
message() { echo "$(brightness 600 60 180 290 "$out/$1.png") $(brightness 600 60 180 100 "$out/$1.png")"; }

start_host_with_editor || exit 1
within 20 page_shown || { fact "error no page"; shot none; exit 1; }
sleep 1
shot silent
editor=$(editor_pid)
web=$(web_pid "$editor")

# Stopped for three seconds; the tone reaches the plug-in meanwhile.
jack-play "$tone" > "$out/play.log" 2>&1 &
player=$!
pids+=($player)
within 10 has_port "jack-play-$player:out_2"
kill -STOP "$editor"
stopped_at=$(date +%s.%N)
jack_connect "jack-play-$player:out_1" "Orvelin Varov:in_l"
jack_connect "jack-play-$player:out_2" "Orvelin Varov:in_r"
sleep "$(awk -v s="$stopped_at" -v now="$(date +%s.%N)" 'BEGIN { w = 2.5 - (now - s); print (w > 0 ? w : 0) }')"
shot stopped
sleep "$(awk -v s="$stopped_at" -v now="$(date +%s.%N)" 'BEGIN { w = 3 - (now - s); print (w > 0 ? w : 0) }')"
kill -CONT "$editor"
fact "stopped for $(awk -v s="$stopped_at" -v now="$(date +%s.%N)" 'BEGIN { printf "%.1f", now - s }') s"
sleep 1.5
shot continued
fact "meter $(meter silent) $(meter stopped) $(meter continued)"
[[ $(editor_pid) == "$editor" ]] && fact "same editor process"
[[ -n $web && $(web_pid "$editor") == "$web" ]] && fact "same web process"
[[ $(plug_window) == "$plug" ]] && fact "same page window"

# Past the time its first answer may take, it is still there: it has been
# answering all along.
age() { ps -o etimes= -p "$1" | tr -d ' '; }
while [[ $(age "$editor") -lt 32 ]]; do sleep 0.5; done
[[ $(editor_pid) == "$editor" ]] && fact "still there at $(age "$editor") s"

# Stopped past the answer timeout: closed, and the window says why.
kill -STOP "$editor"
stopped_at=$(date +%s.%N)
within 20 bash -c "! kill -0 $editor 2> /dev/null" &&
  fact "closed after $(awk -v s="$stopped_at" -v now="$(date +%s.%N)" 'BEGIN { printf "%.1f", now - s }') s"
kill -0 "$host_pid" 2> /dev/null && fact "host survived"
sleep 0.5
shot closed
fact "closed message $(message closed)"
click_page 480 320
if within 20 plug_window > /dev/null && within 20 page_shown; then
  [[ -n $(editor_pid) && $(editor_pid) != "$editor" ]] && fact "editor restarted"
fi
shot restarted

editor=$(editor_pid)
children=$(pgrep -P "$editor" | tr '\n' ' ')
kill -TERM "$host_pid"
within 20 bash -c "! kill -0 $host_pid 2> /dev/null"
within 20 none_running $editor $children
fact "left behind: $(left_running $editor $children)"
exit 0
