#include "engine/compressor.h"

#include <algorithm>
#include <cmath>

// State: state.compEnvelope, a linear peak amplitude, cleared by init and reset.
// Per-call values: threshLin, makeupLin, compExponent (1 / ratio − 1).

StereoPair processCompressor(EngineState &state, const CallValues &values, StereoPair x,
                             float &minGain) {
    const float peak = std::max(std::fabs(x.l), std::fabs(x.r));
    float envelope = state.compEnvelope;
    if (peak > envelope) {
        envelope = 0.82f * envelope + 0.18f * peak;
    } else {
        envelope = 0.9988f * envelope + 0.0012f * peak;
    }
    state.compEnvelope = envelope;

    // The power function is paid for only while the envelope is over the knee.
    float gain = 1.0f;
    if (envelope > values.threshLin) {
        gain = std::pow(envelope / std::max(values.threshLin, 1e-6f), values.compExponent);
    }
    minGain = std::min(minGain, gain);
    return {x.l * values.makeupLin * gain, x.r * values.makeupLin * gain};
}
