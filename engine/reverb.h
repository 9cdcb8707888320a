// Reverb with pre-delay, and the ping-pong echo.
#pragma once

#include "engine/call_values.h"
#include "engine/engine_state.h"

StereoPair processReverb(EngineState &state, const CallValues &values, StereoPair x);
