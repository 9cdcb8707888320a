// Saturator: a parallel, slightly asymmetric tanh distortion added to the dry
// signal. The amount `satAmt` sets the drive into the tanh (1 … 8), trades dry
// for wet and adds a squared term that clips the positive half-wave harder
// than the negative one, for even harmonics. The wet branch is normalised by
// tanh(0.72 × drive) so its level stays comparable across amounts; it is
// present even at amount 0, so an active slot always colours and raises the
// level. The squared term moves the mean with the voice's envelope, which a
// DC blocker after the curve takes out again. The output is left for the
// render's final clamp.
#pragma once

#include "engine/call_values.h"
#include "engine/engine_state.h"

// The memoryless curve alone.
StereoPair saturatorCurve(const CallValues &values, StereoPair x);

// Per sample, both channels with the same per-call values: the curve, then
// the DC blocker. Real-time safe.
StereoPair processSaturator(EngineState &state, const CallValues &values, StereoPair x);
