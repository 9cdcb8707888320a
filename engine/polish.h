// Polish: fixed high-pass, stereo widening, tanh limiter.
#pragma once

#include "engine/call_values.h"
#include "engine/engine_state.h"

StereoPair processPolish(EngineState &state, const CallValues &values, StereoPair x);
