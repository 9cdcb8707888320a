# The steps the scripts that drive real hosts under Xvfb share: sourced, with
# $out set to the folder for screenshots and findings. Findings go one per
# line into $out/facts; processes added to `pids` are stopped, newest first,
# when the script ends.
facts=$out/facts
: > "$facts"
fact() { echo "$*" >> "$facts"; }

pids=()
stop_started() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2> /dev/null || true
    wait "${pids[i]}" 2> /dev/null || true
  done
}
trap stop_started EXIT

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
# What a finder prints, polled for up to $1 seconds until it prints something
# (xdotool's search fails now and then while windows come and go).
found_within() {
  local seconds=$1 found
  shift
  for _ in $(seq $((seconds * 10))); do
    found=$("$@" 2> /dev/null) && [[ -n $found ]] && { echo "$found"; return 0; }
    sleep 0.1
  done
  return 1
}
shot() { import -window root "$out/$1.png" 2> /dev/null; }

# The window of a program (by its class name) that shows the page: the one
# that is mapped and has the page's size.
page_window() {
  local id
  for id in $(xdotool search --classname "$1" 2> /dev/null); do
    if xwininfo -id "$id" 2> /dev/null | grep -q "Map State: IsViewable" &&
      [[ $(xwininfo -id "$id" | awk '/Width:/ {print $2}') -ge 400 ]]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
# The editor's plug: the page's window of the editor process.
plug_window() { page_window orvelin-editor; }
# A JACK server of the script's own ($JACK_DEFAULT_SERVER, the dummy driver)
# and the LV2 host $host on it with the plug-in and its editor: sets
# host_pid, and plug, the editor's window, placed for the page coordinates
# below. A step that does not come is a finding, and the call fails.
has_port() { jack_lsp 2> /dev/null | grep -qx "$1"; }
start_host_with_editor() {
  jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 44100 -p 256 > "$out/jackd.log" 2>&1 &
  pids+=($!)
  within 10 has_port system:playback_1 || { fact "error no JACK server"; return 1; }
  "$host" urn:orvelin:varov > "$out/host.log" 2>&1 &
  host_pid=$!
  pids+=($host_pid)
  within 20 has_port "Orvelin Varov:out_r" || { fact "error the host did not start"; return 1; }
  plug=$(found_within 20 plug_window) || { fact "error no editor window"; shot none; return 1; }
  place_page "$plug"
}
# Where a plug is on the screen, for the page coordinates below.
place_page() {
  eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {print "page_x=" $4} /Absolute upper-left Y/ {print "page_y=" $4}
    /Width:/ {print "plug_w=" $2} /Height:/ {print "plug_h=" $2}')"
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
# Mean brightness (0 … 1) of a region of a screenshot: WIDTHxHEIGHT+X+Y.
region_brightness() { convert "$2" -crop "$1" +repage -colorspace gray -format '%[fx:mean]' info:; }
# The same for a region given in page coordinates: WIDTH HEIGHT X Y SCREENSHOT.
brightness() {
  local x0 y0 x1 y1
  read -r x0 y0 < <(to_screen "$3" "$4")
  read -r x1 y1 < <(to_screen $(($3 + $1)) $(($4 + $2)))
  region_brightness "$((x1 - x0))x$((y1 - y0))+$x0+$y0" "$5"
}
# The page has painted: its settings panel's title bar is lighter than the
# background.
page_shown() {
  import -window root "$out/probe.png" 2> /dev/null || return 1
  awk -v b="$(brightness 200 20 480 140 "$out/probe.png")" 'BEGIN { exit !(b > 0.08) }'
}

descendants() {
  local pid
  for pid in $(pgrep -P "$1"); do
    echo "$pid"
    descendants "$pid"
  done
}
# Which of the processes still run (not merely wait for their parent to
# collect them), or "none".
left_running() {
  local left="" pid state
  for pid in "$@"; do
    state=$(awk '{print $3}' "/proc/$pid/stat" 2> /dev/null)
    [[ -n $state && $state != Z ]] && left+="$pid "
  done
  echo "${left:-none}"
}
none_running() { [[ $(left_running "$@") == none ]]; }
