#!/usr/bin/env bash
# The editor in our small UI host, stopped (SIGSTOP) for three seconds while
# the host changes two of its values: once continued it is the same process
# and its page shows both, without writing them back. Notes what it finds in
# OUTDIR/facts.
# Usage (inside xvfb-run): stopped_editor_values.sh UI_HOST BUNDLE_DIR OUTDIR
set -uo pipefail
ui_host=$1 bundle=$2 out=$3
mkdir -p "$out"
source "$(dirname "$0")/host_steps.sh"
# The host puts the first editor's 960 × 640 window at the screen's corner.
page_x=0 page_y=0 plug_w=960 plug_h=640
editor_pid() { pgrep -P "$host_pid" -f "orvelin-varov.lv2/orvelin-editor" | head -1; }
fill() { echo "$(brightness 50 8 340 "$1" "$out/before.png") $(brightness 50 8 340 "$1" "$out/after.png")"; }

mkfifo "$out/commands"
"$ui_host" "$bundle" < "$out/commands" > "$out/host.out" 2> "$out/host.err" &
host_pid=$!
exec 3> "$out/commands"
# Closing the commands ends the host.
trap 'exec 3>&-; wait $host_pid 2> /dev/null' EXIT

echo open >&3
within 30 page_shown || { fact "error the page did not show"; shot none; exit 1; }
sleep 2
editor=$(editor_pid)
shot before
kill -STOP "$editor"
stopped_at=$(date +%s.%N)
# Retune to 50 ms, transposition to +12.
echo "set 1 8 50" >&3
echo "set 1 10 12" >&3
sleep "$(awk -v s="$stopped_at" -v now="$(date +%s.%N)" 'BEGIN { w = 3 - (now - s); print (w > 0 ? w : 0) }')"
kill -CONT "$editor"
fact "stopped for $(awk -v s="$stopped_at" -v now="$(date +%s.%N)" 'BEGIN { printf "%.1f", now - s }') s"
sleep 2
shot after
[[ $(editor_pid) == "$editor" ]] && fact "same editor process"
fact "retune fill $(fill 149)"
fact "transpose fill $(fill 223)"
grep -q "^write 1 8 \|^write 1 10 " "$out/host.out" && fact "wrote the host's values back"

children=$(descendants "$editor" | tr '\n' ' ')
echo "close 1" >&3
within 20 none_running $editor $children
fact "left behind: $(left_running $editor $children)"
exit 0
