#!/usr/bin/env bash
# Runs the LV2 plug-in with its editor in Ardour's own window on an X display,
# as a user would: a session with the plug-in on a track, the plug-in's window
# opened from the mixer strip, the page shown embedded, its meters moving once
# the track monitors its input (a sine from Ardour's dummy audio device), a
# click on the transposition slider and keys typed into the page's module
# chooser reaching the plug-in (read back from the session Ardour saves), GTK 3
# and WebKit never in Ardour's process, the editor gone with the plug-in's
# window and back with the plug-in's state when it opens again, and nothing
# left behind once Ardour quits. Ardour runs with a home and configuration of its own, made here: no
# first-run wizard, the dummy audio backend started without a dialog.
# Writes screenshots into OUTDIR and one line per finding into OUTDIR/facts;
# the test reads them.
# Usage (inside xvfb-run): editor_in_ardour.sh LV2_PATH CLOSE_WINDOW_PROGRAM OUTDIR
set -uo pipefail
export LV2_PATH=$1
close_window=$2
out=$3
mkdir -p "$out"
out=$(cd "$out" && pwd)
source "$(dirname "$0")/host_steps.sh"

# A home of Ardour's own. The marker file says the first-run wizard has been
# through; the saved audio setup names the dummy backend and its sine input,
# the device the session was made with, so Ardour starts it without asking.
home=$out/home
rm -rf "$home"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache
mkdir -p "$XDG_CONFIG_HOME/ardour7" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
touch "$XDG_CONFIG_HOME/ardour7/.a7"
cat > "$XDG_CONFIG_HOME/ardour7/config" << EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="" device="Sine Wave" input-device="" output-device="" sample-rate="48000"
          buffer-size="256" n-periods="0" input-latency="0" output-latency="0" input-channels="0" output-channels="0"
          lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="" lru="$(date +%s)"/>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF

# The session: one stereo track with the plug-in first in its chain, its
# input the dummy device's sine, its output the master bus.
session=$out/varov
rm -rf "$session"
cat > "$out/make.lua" << EOF
AudioEngine:set_backend("None (Dummy)", "", "")
assert(AudioEngine:set_device_name("Sine Wave") == 0, "no sine device")
assert(create_session("$session", "varov", 48000), "no session")
local track = Session:new_audio_track(2, 2, nil, 1, "Vox", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front()
local plugin = ARDOUR.LuaAPI.new_plugin(Session, "urn:orvelin:varov", ARDOUR.PluginType.LV2, "")
assert(not plugin:isnil(), "no plug-in")
track:add_processor_by_index(plugin, 0, nil, true)
-- Connected here: Ardour's own connecting of new tracks runs on a thread of
-- its own and may not be done when the session is saved.
for i = 0, 1 do
  assert(track:input():audio(i):connect("system:capture_" .. (i + 1)) == 0, "no input")
  assert(track:output():audio(i):connect(Session:master_out():input():audio(i):name()) == 0, "no output")
end
Session:save_state("", false, false, false, false, false)
close_session()
EOF
timeout 120 ardour7-lua "$out/make.lua" > "$out/make.log" 2>&1 && [[ -f $session/varov.ardour ]] ||
  { fact "error no session"; exit 1; }

main_window() { xdotool search --name '^varov - Ardour$' 2> /dev/null | head -1; }
failed_to_start() { grep -q "could not initialize Ardour" "$out/ardour.log"; }
# The session window, or Ardour's own start-up failure. Now and then Ardour
# fails to start (its VST support cannot open a second connection to the X
# server, and it gives up): it then gets one more chance.
session_window_or_failure() { main_window || { failed_to_start && echo failed; }; }
for attempt in 1 2; do
  ardour -n -a "$session/varov.ardour" > "$out/ardour.log" 2>&1 &
  ardour_pid=$!
  pids+=($ardour_pid)
  main=$(found_within 90 session_window_or_failure) || main=""
  [[ $main != failed ]] && break
  fact "ardour failed to start once"
  kill "$ardour_pid" 2> /dev/null
  wait "$ardour_pid" 2> /dev/null
done
[[ -n $main && $main != failed ]] || { fact "error no session window"; shot none; exit 1; }
eval "$(xwininfo -id "$main" | awk '/Absolute upper-left X/ {print "main_x=" $4} /Absolute upper-left Y/ {print "main_y=" $4}')"
# Points of Ardour's window, relative to its corner. Its layout at its first
# size in a fresh configuration puts the plug-in, first in the mixer strip's
# processors, at 336,207 and the strip's input monitoring button at 357,320.
click_main() {
  xdotool mousemove --sync $((main_x + $1)) $((main_y + $2)) click --repeat "${3:-1}" --delay 80 1
}
# Keys to Ardour's window, as its window manager's focus would send them.
keys_to_main() {
  xdotool windowfocus --sync "$main"
  xdotool key "$@"
}
sleep 2
shot session

# The mixer, where the track's strip holds the plug-in.
keys_to_main alt+m
sleep 2
shot mixer

editor_pid() { pgrep -P "$ardour_pid" -f "orvelin-varov.lv2/orvelin-editor" | head -1; }
plugin_window() { xdotool search --onlyvisible --name '^Vox: Orvelin Varov' 2> /dev/null | head -1; }
# A double click on the plug-in in the mixer strip, once more if the first
# came too early.
open_plugin_window() {
  click_main 336 207 2
  found_within 15 plugin_window
}
plugin_window=$(open_plugin_window || open_plugin_window) || { fact "error no plug-in window"; shot none; exit 1; }
# Ardour's plug-in window opens at the screen's corner (no window manager
# places it): moved aside, it leaves the mixer strip in sight.
xdotool windowmove --sync "$plugin_window" 620 300
sleep 1
plug=$(found_within 30 plug_window) || { fact "error no editor window"; shot none; exit 1; }
place_page "$plug"
fact "plug ${plug_w}x${plug_h}"
within 30 page_shown && fact "page shown"
sleep 1
shot editor
fact "silent meter $(brightness 70 170 732 200 "$out/editor.png")"

# The track's input monitoring on: the dummy device's sine runs through the
# plug-in, and the page's meters move.
click_main 357 320
sleep 2
shot playing
fact "playing meter $(brightness 70 170 732 200 "$out/playing.png")"

# GTK 3 and WebKit stay out of Ardour's process.
editor=$(editor_pid)
[[ -n $editor ]] && fact "editor is Ardour's child"
grep -q "libwebkit2gtk" "/proc/$ardour_pid/maps" && fact "host maps WebKit"
grep -q "libgtk-3" "/proc/$ardour_pid/maps" && fact "host maps GTK 3"
grep -q "libgtk-x11-2" "/proc/$ardour_pid/maps" && fact "host maps GTK 2"
[[ -n $editor ]] && grep -q "libwebkit2gtk" "/proc/$editor/maps" && fact "editor maps WebKit"
[[ -n $editor ]] && grep -q "libgtk-3" "/proc/$editor/maps" && fact "editor maps GTK 3"

# A click on the transposition slider's right end: +12 semitones.
click_page 393 227
sleep 1
# Keys into the page, with Ardour's plug-in window focused as a window
# manager would on a click: the module chooser opens on a click, the Down
# key marks the next module and Return chooses it; Add puts it in the rack.
xdotool windowfocus --sync "$plugin_window"
click_page 92 519
sleep 0.5
xdotool key Down
sleep 0.3
xdotool key Return
sleep 0.5
shot chosen
click_page 191 519
sleep 1
shot added

# Saved by Ardour's own key binding, the session says what the plug-in's
# port and state hold.
keys_to_main ctrl+s
sleep 3
fact "transpose $(sed -n 's/.*<Port symbol="transpose" value="\([^"]*\)".*/\1/p' "$session/varov.ardour")"
state=$(ls -d "$session"/plugins/*/state* 2> /dev/null | sort -V | tail -1)
fact "rack $(grep -o '"name":"[A-Z]*"' "$state/state.ttl" 2> /dev/null | cut -d'"' -f4 | paste -sd, -)"

# Closing the plug-in's window, as its close button would, ends the editor
# and its web engine; Ardour goes on.
children=$(pgrep -P "$editor" | tr '\n' ' ')
"$close_window" "$plugin_window"
within 20 none_running $editor $children
shot closed
fact "closed, left behind: $(left_running $editor $children)"
kill -0 "$ardour_pid" 2> /dev/null && fact "ardour runs on"

# Opened again from the mixer strip, the editor starts anew and the page
# shows what the plug-in holds: the fourth module, as bright as a module's
# card, where the fifth place stays empty.
open_plugin_window > /dev/null
if plug=$(found_within 30 plug_window); then
  place_page "$plug"
  within 30 page_shown && fact "page shown again"
  [[ -n $(editor_pid) && $(editor_pid) != "$editor" ]] && fact "editor restarted"
fi
sleep 2
shot reopened
fact "module places $(brightness 150 30 50 282 "$out/reopened.png") $(brightness 150 30 50 337 "$out/reopened.png")"

# Quitting Ardour (the session saved just before: it asks nothing) ends the
# editor and its web engine.
editor=$(editor_pid)
children=$(pgrep -P "$editor" | tr '\n' ' ')
keys_to_main ctrl+s
sleep 2
keys_to_main ctrl+q
within 30 bash -c "! kill -0 $ardour_pid 2> /dev/null" && fact "ardour quit"
wait "$ardour_pid" 2> /dev/null
within 20 none_running $editor $children
fact "left behind: $(left_running $editor $children)"
exit 0
