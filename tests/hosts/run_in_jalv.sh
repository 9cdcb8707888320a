#!/usr/bin/env bash
# Plays a sound file through the LV2 plug-in running in jalv, in real time on
# a JACK server of its own (the dummy driver: no sound card), and records what
# comes out. Usage: run_in_jalv.sh LV2_PATH INPUT.wav OUTPUT.wav SECONDS [-c SYM=VAL]...
set -euo pipefail
export LV2_PATH=$1
input=$2 output=$3 seconds=$4
shift 4
# A name of this test's own, the same each run: JACK's shared registry in
# /dev/shm holds eight server names, and a run that was killed leaves its
# name there; the next run with the same name takes it back.
export JACK_DEFAULT_SERVER=orvelin-jalv-test
work=$(mktemp -d)
pids=()
# Stops the clients before the server, newest first, each waited for: a server
# stopped under running clients can exit without taking its name out of JACK's
# shared registry, and after eight such names no server starts any more.
cleanup() {
  exec 3>&- 2> /dev/null || true
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2> /dev/null || true
    wait "${pids[i]}" 2> /dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Waits until a JACK port exists.
await_port() {
  for _ in $(seq 100); do
    if jack_lsp 2> /dev/null | grep -qx "$1"; then return 0; fi
    sleep 0.05
  done
  echo "no JACK port $1" >&2
  return 1
}

jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 44100 -p 256 > "$work/jackd.log" 2>&1 &
pids+=($!)
await_port system:playback_1 || { cat "$work/jackd.log" >&2; exit 1; }

# jalv's console reads commands from standard input: keep it open and quiet.
mkfifo "$work/commands"
jalv -x -n varov "$@" urn:orvelin:varov < "$work/commands" > "$work/jalv.log" 2>&1 &
pids+=($!)
exec 3> "$work/commands"
await_port varov:out_r || { cat "$work/jalv.log" >&2; exit 1; }

jack-record -t "$seconds" "$output" > "$work/record.log" 2>&1 &
recorder=$!
pids+=($recorder)
await_port "jack-record-$recorder:in_2"
jack_connect varov:out_l "jack-record-$recorder:in_1"
jack_connect varov:out_r "jack-record-$recorder:in_2"

jack-play "$input" > "$work/play.log" 2>&1 &
player=$!
pids+=($player)
await_port "jack-play-$player:out_2"
jack_connect "jack-play-$player:out_1" varov:in_l
jack_connect "jack-play-$player:out_2" varov:in_r

wait "$recorder"
