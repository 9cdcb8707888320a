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
source "$(dirname "$0")/host_steps.sh"
# The host puts editor N's 960 × 640 window at (970 × (N − 1), 0).
at_editor() { page_x=$((($1 - 1) * 970)) page_y=0 plug_w=960 plug_h=640; }
# Editor N's page has painted.
editor_shown() { at_editor "$1" && page_shown; }
# Brightness of a region of editor N's page: N WIDTH HEIGHT X Y SCREENSHOT.
editor_brightness() {
  at_editor "$1"
  shift
  brightness "$@"
}
editor_pid() { pgrep -f "orvelin-varov.lv2/orvelin-editor" | head -1; }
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
# Closing the commands ends the host.
trap 'exec 3>&-; wait $host_pid 2> /dev/null' EXIT

# The host's value arrives before the first page has loaded: the page shows
# it once it has.
echo open >&3
echo "set 1 8 50" >&3
within 30 editor_shown 1 || { fact "error the first page did not show"; shot none; exit 1; }
sleep 2
editor=$(editor_pid)
fact "memory one $(pss "$editor") $(own_pss "$host_pid")"
echo open >&3
within 30 editor_shown 2 || { fact "error the second page did not show"; shot none; exit 1; }
sleep 2
fact "memory two $(pss "$editor") $(own_pss "$host_pid")"
[[ $(editor_pid) == "$editor" ]] && fact "one editor process"
shot both
fact "retune fill $(editor_brightness 1 50 8 340 149 "$out/both.png") $(editor_brightness 2 50 8 340 149 "$out/both.png")"
wrote 1 8 && fact "first wrote the host's value back"
fact "web processes $(pgrep -P "$editor" -f WebKitWebProcess | wc -l)"

# MAJ in the first editor: the first instance's scale port, and only it.
at_editor 1
click_page 455 36
within 5 wrote 1 7
wrote 1 7 && fact "first wrote its scale"
wrote 2 7 && fact "second wrote its scale"
shot clicked
fact "minor buttons $(editor_brightness 1 40 20 392 26 "$out/clicked.png") $(editor_brightness 2 40 20 392 26 "$out/clicked.png")"

# The host moves the second instance's transposition to +12: the page shows
# it and writes nothing back.
shot before-set
echo "set 2 10 12" >&3
sleep 2
shot after-set
fact "transpose fill $(editor_brightness 2 50 8 340 223 "$out/before-set.png") $(editor_brightness 2 50 8 340 223 "$out/after-set.png")"
wrote 2 10 && fact "second wrote the host's value back"

echo "close 1" >&3
sleep 1
kill -0 "$editor" 2> /dev/null && fact "editor serves the second after the first closed"
children=$(descendants "$editor" | tr '\n' ' ')
echo "close 2" >&3
within 20 none_running $editor $children
fact "left behind: $(left_running $editor $children)"
exit 0
