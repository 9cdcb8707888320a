// Half-time: half-speed replay of the plug-in's input.
#pragma once

#include "engine/call_values.h"
#include "engine/engine_state.h"

StereoPair processHalftime(EngineState &state, const CallValues &values, StereoPair x);
