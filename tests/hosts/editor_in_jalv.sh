#!/usr/bin/env bash
# Runs the LV2 plug-in with its editor in a jalv host (jalv.gtk3 or jalv.qt5)
# on an X display and a JACK server of its own, as a user would: the page
# shows embedded in the host's window, meters move while a tone plays, a
# click on the transposition slider reaches the host's port and the sound,
# keys typed into the page arrive,
# the host never maps GTK 3 or WebKit, a killed editor leaves the host
# running and comes back on a click, and closing the host leaves no process
# behind. Writes screenshots and recordings into OUTDIR and one line per
# finding into OUTDIR/facts; the test reads them.
# Usage (inside xvfb-run): editor_in_jalv.sh HOST LV2_PATH TONE.wav OUTDIR
set -uo pipefail
host=$1 out=$4
export LV2_PATH=$2
tone=$3
# The same name each run, so a killed run's entry in JACK's shared registry
# (eight names at most) is taken back by the next.
export JACK_DEFAULT_SERVER=orvelin-editor-test
mkdir -p "$out"
source "$(dirname "$0")/host_steps.sh"
editor_pid() { pgrep -f "orvelin-varov.lv2/orvelin-editor" | head -1; }

start_host_with_editor || exit 1
fact "plug ${plug_w}x${plug_h}"
within 20 page_shown && fact "page shown"
shot editor
fact "silent meter $(brightness 70 170 732 200 "$out/editor.png")"

# A tone through the plug-in, recorded.
jack-play "$tone" > "$out/play.log" 2>&1 &
player=$!
pids+=($player)
within 10 has_port "jack-play-$player:out_2"
jack_connect "jack-play-$player:out_1" "Orvelin Varov:in_l"
jack_connect "jack-play-$player:out_2" "Orvelin Varov:in_r"
record() {
  jack-record -t "$2" "$1" > /dev/null 2>&1 &
  local recorder=$!
  within 10 has_port "jack-record-$recorder:in_2"
  jack_connect "Orvelin Varov:out_l" "jack-record-$recorder:in_1"
  jack_connect "Orvelin Varov:out_r" "jack-record-$recorder:in_2"
  wait "$recorder"
}
record "$out/before.wav" 2
shot playing
fact "playing meter $(brightness 70 170 732 200 "$out/playing.png")"

# The transposition slider's right end: +12 semitones.
click_page 393 227
sleep 0.5
record "$out/after.wav" 2
shot transposed

# Keys reach the page: the module chooser, opened by a click, moves down
# two entries with the arrow keys and takes the third with Return.
shot chooser-before
click_page 90 518
sleep 1
xdotool key Down Down Return
sleep 1
shot chooser-after
fact "chooser $(brightness 70 14 40 511 "$out/chooser-before.png") $(brightness 70 14 40 511 "$out/chooser-after.png")"

# GTK 3 and WebKit stay out of the host's process.
grep -q "libwebkit2gtk" "/proc/$host_pid/maps" && fact "host maps WebKit"
[[ $host != *gtk3* ]] && grep -q "libgtk-3" "/proc/$host_pid/maps" && fact "host maps GTK 3"
editor=$(editor_pid)
grep -q "libwebkit2gtk" "/proc/$editor/maps" && fact "editor maps WebKit"

# A killed editor: the host goes on, the window says so, a click brings it back.
kill -KILL "$editor"
sleep 1
kill -0 "$host_pid" 2> /dev/null && fact "host survived"
has_port "Orvelin Varov:out_l" && fact "host still processing"
shot killed
fact "message $(brightness 600 60 180 290 "$out/killed.png") $(brightness 600 60 180 100 "$out/killed.png")"
click_page 480 320
if within 20 plug_window > /dev/null && within 20 page_shown; then
  [[ $(editor_pid) != "$editor" && -n $(editor_pid) ]] && fact "editor restarted"
fi
shot restarted

# Closing the host ends the editor and its web engine.
editor=$(editor_pid)
children=$(pgrep -P "$editor" | tr '\n' ' ')
kill -TERM "$host_pid"
within 20 bash -c "! kill -0 $host_pid 2> /dev/null"
within 20 none_running $editor $children
fact "left behind: $(left_running $editor $children)"
exit 0
