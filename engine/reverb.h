// Reverb with pre-delay, and a ping-pong echo, both added to the dry signal.
// Reverb: each channel's input, delayed by `preDelayMs` and scaled by 0.25,
// feeds four parallel feedback combs whose loops are damped by a one-pole
// low-pass (0.72 new, 0.28 held), then two all-passes in series (gain 0.5).
// Left and right have their own tunings and never mix, which decorrelates the
// tails. Echo: two lines of about 0.42 s, each fed by the other line's output
// times `delayFeedback` plus its own channel's dry input, so a sound comes
// back on its own side after one line length and on the other after two.
// Every line is sized at initialization; nothing is allocated here.
#pragma once

#include "engine/call_values.h"
#include "engine/engine_state.h"

// In place over a run of frames, and for one frame. The caller guarantees
// that preDelayL and delayL hold at least 65 samples (the render's guard).
// Real-time safe.
void processReverbRun(EngineState &state, const CallValues &values, float *left, float *right,
                      uint32_t frames);
StereoPair processReverb(EngineState &state, const CallValues &values, StereoPair x);
