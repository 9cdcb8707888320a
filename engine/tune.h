// Tune module: high-pass, pitch tracking, delay-line pitch shifter, saturation.
#pragma once

#include "engine/call_values.h"
#include "engine/engine_state.h"

StereoPair processTune(EngineState &state, const CallValues &values, StereoPair x);
