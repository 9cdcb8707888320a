// Saturator: parallel, slightly asymmetric tanh distortion.
#pragma once

#include "engine/call_values.h"
#include "engine/engine_state.h"

StereoPair processSaturator(const CallValues &values, StereoPair x);
