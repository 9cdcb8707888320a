#!/usr/bin/env bash
# Two editors of two plug-in instances in one host process (our small UI
# host): each page shows in its own window, one editor process and one web
# process serve both, a click in one writes that instance's port only, a
# value the host sets (also before the page has loaded) shows in that page
# without being written back, and closing both ends the editor process and
# its web engine. Notes what it finds in OUTDIR/facts, and the memory of the
# editor's processes with one and with two editors open.
# Usage (inside xvfb-run): two_editors.sh UI_HOST BUNDLE_DIR OUTDIR
set -uo pipefail
ui_host=$1 bundle=$2 out=$3
mkdir -p "$out"
facts=$out/facts
: > "$facts"
fact() { echo "$*" >> "$facts"; }
within() {
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 10))); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}
# Mean brightness of WIDTHxHEIGHT+X+Y of a screenshot.
brightness() { convert "$2" -crop "$1" +repage -colorspace gray -format '%[fx:mean]' info:; }
# Editor N's page has painted its settings panel's title bar.
page_shown() {
  import -window root "$out/probe.png" 2> /dev/null || return 1
  awk -v b="$(brightness "200x20+$((($1 - 1) * 970 + 480))+115" "$out/probe.png")" 'BEGIN { exit !(b > 0.08) }'
}
editor_pid() { pgrep -f "orvelin-varov.lv2/orvelin-editor" | head -1; }
descendants() {
  local pid
  for pid in $(pgrep -P "$1"); do
    echo "$pid"
    descendants "$pid"
  done
}
# Proportional set size, in kB, of a process and everything it started, and
# of the process alone.
pss() {
  local total=0 pid
  for pid in "$1" $(descendants "$1"); do
    total=$((total + $(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2> /dev/null || echo 0)))
  done
  echo "$total"
}
own_pss() { awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup" 2> /dev/null || echo 0; }
wrote() { grep -q "^write $1 $2 " "$out/host.out"; }

mkfifo "$out/commands"
"$ui_host" "$bundle" < "$out/commands" > "$out/host.out" 2> "$out/host.err" &
host_pid=$!
exec 3> "$out/commands"
trap 'exec 3>&-; wait $host_pid 2> /dev/null' EXIT

# The host's value arrives before the first page has loaded: the page shows
# it once it has.
echo open >&3
echo "set 1 8 50" >&3
within 30 page_shown 1 || { fact "error the first page did not show"; import -window root "$out/none.png"; exit 1; }
sleep 2
editor=$(editor_pid)
fact "memory one $(pss "$editor") $(own_pss "$host_pid")"
echo open >&3
within 30 page_shown 2 || { fact "error the second page did not show"; import -window root "$out/none.png"; exit 1; }
sleep 2
fact "memory two $(pss "$editor") $(own_pss "$host_pid")"
[[ $(editor_pid) == "$editor" ]] && fact "one editor process"
import -window root "$out/both.png"
fact "retune fill $(brightness 50x8+340+149 "$out/both.png") $(brightness 50x8+1310+149 "$out/both.png")"
wrote 1 8 && fact "first wrote the host's value back"
fact "web processes $(pgrep -P "$editor" -f WebKitWebProcess | wc -l)"

# MAJ in the first editor: the first instance's scale port, and only it.
xdotool mousemove --sync 455 36 click 1
within 5 wrote 1 7
wrote 1 7 && fact "first wrote its scale"
wrote 2 7 && fact "second wrote its scale"
import -window root "$out/clicked.png"
fact "minor buttons $(brightness 40x20+392+26 "$out/clicked.png") $(brightness 40x20+1362+26 "$out/clicked.png")"

# The host moves the second instance's transposition to +12: the page shows
# it and writes nothing back.
import -window root "$out/before-set.png"
echo "set 2 10 12" >&3
sleep 2
import -window root "$out/after-set.png"
fact "transpose fill $(brightness 50x8+1310+223 "$out/before-set.png") $(brightness 50x8+1310+223 "$out/after-set.png")"
wrote 2 10 && fact "second wrote the host's value back"

echo "close 1" >&3
sleep 1
kill -0 "$editor" 2> /dev/null && fact "editor serves the second after the first closed"
children=$(descendants "$editor" | tr '\n' ' ')
echo "close 2" >&3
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
