// The per-call processing of the render: one snapshot of the settings, the
// per-sample loop (band analysis, half-time history, rack walk, clamp, meter
// sums) and the meter publication. Real-time: no lock, no allocation, no I/O.
#pragma once

#include <cstdint>

#include "engine/dsp_block.h"
#include "engine/engine_state.h"

// Processes `frames` frames of L and R in place with the settings and rack
// of `live`, and publishes the call's readings into it. The caller has
// validated the call and pulled the input; `outputSampleRate` is read anew
// every call.
void renderCycle(EngineState &state, const LiveBlock &live, float *left, float *right, uint32_t frames,
                 double outputSampleRate);
