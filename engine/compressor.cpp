#include "engine/compressor.h"

#include <algorithm>
#include <cmath>

// State: state.compEnvelope, a linear peak amplitude, cleared by init and reset.
// Per-call values: threshLin, makeupLin, compExponent (1 / ratio − 1).

StereoPair processCompressor(EngineState &state, const CallValues &values, StereoPair x,
                             float &minGain) {
    const float peak = std::max(std::fabs(x.l), std::fabs(x.r));
    const float previous = state.compEnvelope;
    // Both candidates are formed and one is picked: on audio, whether the
    // peak rises above the envelope flips from sample to sample, and a
    // selection costs less than the branch mispredicting that often.
    const float attack = 0.82f * previous + 0.18f * peak;
    const float release = 0.9988f * previous + 0.0012f * peak;
    const float envelope = peak > previous ? attack : release;
    state.compEnvelope = envelope;

    // The power function is paid for only while the envelope is over the knee.
    float gain = 1.0f;
    if (envelope > values.threshLin) {
        gain = std::pow(envelope / std::max(values.threshLin, 1e-6f), values.compExponent);
    }
    minGain = std::min(minGain, gain);
    return {x.l * values.makeupLin * gain, x.r * values.makeupLin * gain};
}
