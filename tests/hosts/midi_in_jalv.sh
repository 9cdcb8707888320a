#!/usr/bin/env bash
# Plays a sound file through the LV2 plug-in in jalv as run_in_jalv.sh does,
# with a MIDI file played into the plug-in's midi_in port alongside: the
# notes start when the sound reaches the plug-in's left input. Usage:
#   midi_in_jalv.sh PLAYER NOTES.mid LV2_PATH INPUT.wav OUTPUT.wav SECONDS [-c SYM=VAL]...
# PLAYER is orvelin-test-jack-midi-player. Fails when the recording or the
# notes do not get through.
set -euo pipefail
player=$1 notes=$2
shift 2
# run_in_jalv.sh's server: the player waits for it to come up.
export JACK_DEFAULT_SERVER=orvelin-jalv-test
log=$(mktemp)
"$player" "$notes" varov:midi_in varov:in_l > "$log" 2>&1 &
player_pid=$!
stop_player() {
  kill "$player_pid" 2> /dev/null || true
  wait "$player_pid" 2> /dev/null || true
  rm -f "$log"
}
trap stop_player EXIT

"$(dirname "$0")/run_in_jalv.sh" "$@"
# The notes end before the recording does, so the player has finished.
if ! wait "$player_pid"; then
  echo "the MIDI player failed:" >&2
  cat "$log" >&2
  exit 1
fi
