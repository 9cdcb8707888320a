// Playback simulation: lets the user hear the mix as a playback target would
// play it, chosen by `meterSimMode`. The streaming targets (1 and 2 alike,
// and 3) only turn the level down by a fixed amount, as their loudness
// normalisation would. The phone (4) band-limits each channel with a one-pole
// high-pass at 360 Hz and a one-pole low-pass at 5.2 kHz, then folds to mono
// at 0.85 of the average, like a small single speaker. Mode 0 and any value
// outside 1 … 4 leave the signal untouched, bit for bit.
#pragma once

#include "engine/call_values.h"
#include "engine/engine_state.h"

// Per sample. The phone filter memories (never cleared) move only in mode 4,
// so switching back to the phone resumes from where they were. Real-time safe.
StereoPair processPlaybackSim(EngineState &state, const CallValues &values, StereoPair x);
