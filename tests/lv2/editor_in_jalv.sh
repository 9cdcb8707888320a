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
export JACK_DEFAULT_SERVER=orvelin-editor-test-$$
mkdir -p "$out"
facts=$out/facts
: > "$facts"
fact() { echo "$*" >> "$facts"; }
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2> /dev/null || true
    wait "${pids[i]}" 2> /dev/null || true
  done
}
trap cleanup EXIT

# Polls a condition for up to $1 seconds.
within() {
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 10))); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}
has_port() { jack_lsp 2> /dev/null | grep -qx "$1"; }
# The editor's plug: the one window of the editor process that has the
# page's size.
plug_window() {
  for id in $(xdotool search --classname orvelin-editor 2> /dev/null); do
    if xwininfo -id "$id" 2> /dev/null | grep -q "Map State: IsViewable" &&
      [[ $(xwininfo -id "$id" | awk '/Width:/ {print $2}') -ge 400 ]]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
# Screen coordinates of a point of the page as laid out at 960 × 640: the
# page scales itself to fit its window (with an 8-pixel margin each side)
# and stays centred.
to_screen() {
  awk -v x="$1" -v y="$2" -v w="$plug_w" -v h="$plug_h" -v px="$page_x" -v py="$page_y" 'BEGIN {
    s = (w - 16) / 944; if ((h - 16) / 624 < s) s = (h - 16) / 624
    printf "%d %d\n", px + w / 2 + (x - 480) * s, py + h / 2 + (y - 320) * s }'
}
click_page() {
  read -r sx sy < <(to_screen "$1" "$2")
  xdotool mousemove --sync "$sx" "$sy" click 1
}
# Mean brightness (0 … 1) of a region of the screen given in page
# coordinates: WIDTH HEIGHT X Y SCREENSHOT.
brightness() {
  local x0 y0 x1 y1
  read -r x0 y0 < <(to_screen "$3" "$4")
  read -r x1 y1 < <(to_screen $(($3 + $1)) $(($4 + $2)))
  convert "$5" -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage -colorspace gray -format '%[fx:mean]' info:
}
page_shown() {
  import -window root "$out/probe.png" 2> /dev/null || return 1
  # The settings panel's title bar, lighter than the background.
  awk -v b="$(brightness 200 20 480 140 "$out/probe.png")" 'BEGIN { exit !(b > 0.08) }'
}
editor_pid() { pgrep -f "orvelin-varov.lv2/orvelin-editor" | head -1; }

jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 44100 -p 256 > "$out/jackd.log" 2>&1 &
pids+=($!)
within 10 has_port system:playback_1 || { fact "error no JACK server"; exit 1; }

"$host" urn:orvelin:varov > "$out/host.log" 2>&1 &
host_pid=$!
pids+=($host_pid)
within 20 has_port "Orvelin Varov:out_r" || { fact "error the host did not start"; exit 1; }
within 20 plug_window > /dev/null || { fact "error no editor window"; import -window root "$out/none.png"; exit 1; }
plug=$(plug_window)
eval "$(xwininfo -id "$plug" | awk '/Absolute upper-left X/ {print "page_x=" $4} /Absolute upper-left Y/ {print "page_y=" $4}
  /Width:/ {print "plug_w=" $2} /Height:/ {print "plug_h=" $2}')"
fact "plug ${plug_w}x${plug_h}"
within 20 page_shown && fact "page shown"
import -window root "$out/editor.png"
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
import -window root "$out/playing.png"
fact "playing meter $(brightness 70 170 732 200 "$out/playing.png")"

# The transposition slider's right end: +12 semitones.
click_page 393 227
sleep 0.5
record "$out/after.wav" 2
import -window root "$out/transposed.png"

# Keys reach the page: the module chooser, opened by a click, moves down
# two entries with the arrow keys and takes the third with Return.
import -window root "$out/chooser-before.png"
click_page 90 518
sleep 1
xdotool key Down Down Return
sleep 1
import -window root "$out/chooser-after.png"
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
import -window root "$out/killed.png"
fact "message $(brightness 600 60 180 290 "$out/killed.png") $(brightness 600 60 180 100 "$out/killed.png")"
click_page 480 320
if within 20 plug_window > /dev/null && within 20 page_shown; then
  [[ $(editor_pid) != "$editor" && -n $(editor_pid) ]] && fact "editor restarted"
fi
import -window root "$out/restarted.png"

# Closing the host ends the editor and its web engine.
editor=$(editor_pid)
children=$(pgrep -P "$editor" | tr '\n' ' ')
kill -TERM "$host_pid"
within 20 bash -c "! kill -0 $host_pid 2> /dev/null"
# Running, not merely waiting for its parent to collect it.
still_running() {
  left=""
  local pid state
  for pid in "$@"; do
    state=$(awk '{print $3}' "/proc/$pid/stat" 2> /dev/null)
    [[ -n $state && $state != Z ]] && left+="$pid "
  done
  [[ -n $left ]]
}
none_running() { ! still_running "$@"; }
within 20 none_running $editor $children
fact "left behind: ${left:-none}"
exit 0
