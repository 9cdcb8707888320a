// Playback simulation of streaming targets and a phone speaker.
#pragma once

#include "engine/call_values.h"
#include "engine/engine_state.h"

StereoPair processPlaybackSim(EngineState &state, const CallValues &values, StereoPair x);
