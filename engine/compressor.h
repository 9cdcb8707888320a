// Compressor: a feed-forward peak compressor. One envelope follows the larger
// of the two channels' magnitudes (stereo link) with per-sample attack and
// release coefficients that ignore the sample rate (about 5 and 833 samples).
// Above the threshold the gain is (envelope / threshold)^(1/ratio − 1), a hard
// knee; the same gain and the make-up gain go to both channels. The attack is
// fast enough to bend single cycles of a low voice, which moves a lopsided
// waveform's mean: a DC blocker follows. The deepest gain of the call,
// without make-up, is handed to the gain-reduction meter.
#pragma once

#include "engine/call_values.h"
#include "engine/engine_state.h"

// Per frame, and over a run of frames in place: runs the envelope in `state.compEnvelope` (shared by every COMP
// slot of the rack) and lowers the call's `minGain`. Real-time safe.
StereoPair processCompressor(EngineState &state, const CallValues &values, StereoPair x,
                             float &minGain);
void processCompressorRun(EngineState &state, const CallValues &values, float *left,
                          float *right, uint32_t frames, float &minGain);
