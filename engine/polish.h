// Polish: a final gloss for the mix bus. A one-pole high-pass with a fixed
// coefficient of 0.988 (about 85 Hz at 44.1 kHz; it does not follow the rate)
// removes rumble and DC; the side signal is raised by up to 45 % to widen the
// image; the result is driven by up to 1.65 into a tanh limiter, and a DC
// blocker takes out the offset the limiter makes of a lopsided voice (it may
// lift a limited peak past full scale by that offset; the render's final
// clamp holds it). There is no dry share. The high-pass memory is shared
// with the tune module, each using its own coefficient, in slot order.
#pragma once

#include "engine/call_values.h"
#include "engine/engine_state.h"

// Per sample; updates state.hpPrevIn, state.hpPrevOut and its DC blocker.
// Real-time safe.
StereoPair processPolish(EngineState &state, const CallValues &values, StereoPair x);
