// Compressor: feed-forward peak compressor with a stereo-linked envelope.
#pragma once

#include "engine/call_values.h"
#include "engine/engine_state.h"

StereoPair processCompressor(EngineState &state, const CallValues &values, StereoPair x, float &minGain);
